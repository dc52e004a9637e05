/* The vector table of the Cortex-M semihosting program: the stack top and
   the C library's semihosting start-up. */
extern void _mainCRTStartup(void);
extern char __stack[];

__attribute__((section(".isr_vector"), used)) void (*const g_semihostVectors[])(void) = {
    (void (*)(void))__stack, _mainCRTStartup};
