// Linked so that its code ends at the last address of the 64-bit address space
// (attop), and once more 16 bytes lower (belowtop).
int helper(int x) { return x * 3 + 1; }
int main(void) { return helper(4); }
void _start(void) { main(); for (;;) {} }
