// Linked so that its code ends at the end of the 32-bit address space (exclusive end
// 0x100000000), and once more 1 MiB lower: calls, a recursive function, a call through a
// pointer and frames of several sizes.
volatile int sink;
int leaf(int x) { return x * 3 + 1; }
int mid(int x) { volatile char buf[200]; buf[0] = (char)x; return leaf(buf[0]) + leaf(x + 1); }
int rec(int n) { return n <= 0 ? 0 : rec(n - 1) + mid(n); }
int (*volatile fp)(int) = leaf;
int main(void) { sink = rec(3) + fp(2); return sink; }
void _start(void) { main(); for (;;) {} }
