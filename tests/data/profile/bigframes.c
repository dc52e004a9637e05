/* Frames of about 900 MB each along one call path, whose stack total passes 2^31
   bytes, and a short branch beside it. */
__attribute__((noinline)) int Leaf(int i) {
  volatile char a[0x36000000];
  a[i] = 1;
  return a[0];
}

__attribute__((noinline)) int Mid(int i) {
  volatile char a[0x36000000];
  a[i] = 2;
  return Leaf(i) + a[1];
}

__attribute__((noinline)) int Top(int i) {
  volatile char a[0x36000000];
  a[i] = 3;
  return Mid(i) + a[2];
}

__attribute__((noinline)) int Small(int i) {
  volatile char a[16];
  a[i & 7] = 4;
  return a[3];
}

int main(void) { return Top(5) + Small(1); }
