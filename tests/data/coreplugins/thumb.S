@ Thumb instructions of ARMv7E-M with the FPv4 unit for the decoder table
@ test: each line is disassembled by objdump and by our ARM plug-in.
    .syntax unified
    .thumb
    .text
    .type start, %function
start:
    push {r4-r7, lr}
    push.w {r4-r11, lr}
    sub sp, #16
    add r7, sp, #0
    movs r0, #0
    mov.w r1, #0x00ab00ab
    movw r2, #0x1234
    movt r2, #0x5678
    mvn r3, r4
    adds r0, r1, r2
    add.w r0, r1, r2, lsl #3
    subs r3, #200
    rsb r1, r2, #5
    cmp r0, #1
    cmn r1, r2
    tst r3, #0xff
    teq r4, r5
    ands r0, r1
    orr r2, r3, #0x80000000
    eor r4, r5, r6, ror #7
    bic r0, r0, #3
    lsls r1, r2, #4
    lsr.w r3, r4, r5
    asrs r6, r7, #31
    ror r0, r1, #8
    mul r0, r1, r2
    mla r0, r1, r2, r3
    mls r0, r1, r2, r3
    umull r0, r1, r2, r3
    smull r0, r1, r2, r3
    sdiv r0, r1, r2
    udiv r3, r4, r5
    clz r0, r1
    rbit r2, r3
    rev r4, r5
    uxtb r0, r1
    sxth r2, r3
    ubfx r0, r1, #5, #6
    bfi r2, r3, #12, #4
    ldr r0, [r1]
    ldr r0, [r1, #4]
    ldr.w r0, [r1, #-4]
    ldr r0, [r1, #4]!
    ldr r0, [r1], #4
    ldr r0, [r1, r2, lsl #2]
    ldrb r3, [r4, #1]
    ldrsh r5, [r6, r7]
    ldrd r0, r1, [sp, #8]
    strd r2, r3, [sp, #-8]!
    str lr, [sp, #-4]!
    ldm r0!, {r1, r2, r3}
    stmdb r0!, {r4, r5}
    ldr r0, lit
    ldr.w r1, lit
    adr r2, lit
    cbz r0, fwd
    cbnz r1, fwd
    beq fwd
    bne.w start
    b fwd
    bl start
    blx r3
    it eq
    moveq r0, #1
    ite gt
    addgt r0, r1
    suble r0, r1
    itt ne
    movne r2, r3
    bxne lr
    tbb [pc, r0]
fwd:
    tbh [pc, r1, lsl #1]
    mrs r0, primask
    msr basepri, r1
    cpsid i
    cpsie f
    dsb
    isb
    dmb
    wfi
    wfe
    sev
    svc #5
    bkpt #0xab
    nop
    vpush {d8-d9}
    vldr s0, [r0, #4]
    vstr d1, [sp, #-8]
    vmov s1, r2
    vmov r3, s4
    vmov.f32 s2, #1.0
    vadd.f32 s0, s1, s2
    vsub.f32 s3, s4, s5
    vmul.f32 s6, s7, s8
    vdiv.f32 s9, s10, s11
    vsqrt.f32 s12, s13
    vcmp.f32 s0, #0
    vmrs APSR_nzcv, fpscr
    vcvt.s32.f32 s0, s1
    vcvt.f32.u32 s2, s3
    vneg.f32 s4, s5
    vabs.f32 s6, s7
    vmla.f32 s8, s9, s10
    vfma.f32 s11, s12, s13
    vldr s14, lit
    vpop {d8-d9}
    pop {r4-r7, pc}
    .align 2
lit:
    .word 0x20001000
    .word start
