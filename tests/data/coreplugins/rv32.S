# Instructions of RV32IMAC with Zicsr for the decoder table test: each line
# is disassembled by objdump and by our RISC-V plug-in.
    .option norelax
    .text
start:
    lui a0, 0x12345
    lui t6, 0xfffff
    auipc sp, 0x5fc01
    jal ra, start
    jal zero, fwd
    jal t0, start
    jalr ra, 0(a5)
    jalr zero, 0(ra)
    jalr zero, 8(t1)
    jalr a2, -4(a3)
    beq a0, a1, start
    bne a0, zero, start
    blt s0, s1, fwd
    bge zero, a4, fwd
    blt zero, a4, fwd
    bltu t1, t2, fwd
    bgeu a6, a7, start
    bge a3, zero, fwd
    blt a3, zero, fwd
fwd:
    lb a0, -1(sp)
    lh a1, 2(a2)
    lw a3, 2044(s0)
    lbu a4, 0(a5)
    lhu a6, -2048(a7)
    sb a0, 1(sp)
    sh t0, -6(t1)
    sw s2, 124(s3)
    addi a0, a1, -2048
    addi zero, zero, 0
    addi a0, zero, 17
    addi a0, a1, 0
    slti t0, t1, -5
    sltiu t0, t1, 1
    sltiu t0, t1, 7
    xori a0, a0, -1
    xori a0, a0, 255
    ori s4, s5, 0x7ff
    andi s6, s7, 255
    andi s6, s7, 15
    slli a0, a0, 31
    srli a1, a1, 1
    srai a2, a2, 17
    add a0, a1, a2
    sub a0, zero, a2
    sub a0, a1, a2
    sll s8, s9, s10
    slt s11, t3, t4
    sltu t5, zero, t6
    sltu t5, t4, t6
    xor a0, a1, a2
    srl a0, a1, a2
    sra a0, a1, a2
    or a0, a1, a2
    and a0, a1, a2
    mul a0, a1, a2
    mulh a0, a1, a2
    mulhsu a0, a1, a2
    mulhu a0, a1, a2
    div a0, a1, a2
    divu a0, a1, a2
    rem a0, a1, a2
    remu a0, a1, a2
    lr.w a0, (a1)
    lr.w.aq a0, (a1)
    sc.w a0, a2, (a1)
    sc.w.rl a0, a2, (a1)
    amoswap.w a0, a2, (a1)
    amoadd.w.aqrl a0, a2, (a1)
    amoxor.w a0, a2, (a1)
    amoand.w a0, a2, (a1)
    amoor.w a0, a2, (a1)
    amomin.w a0, a2, (a1)
    amomax.w a0, a2, (a1)
    amominu.w a0, a2, (a1)
    amomaxu.w a0, a2, (a1)
    fence
    fence rw, w
    fence.i
    ecall
    ebreak
    mret
    sret
    wfi
    csrrw a0, mstatus, a1
    csrrs a0, mepc, zero
    csrrs a0, mcause, a1
    csrrc a0, mtvec, a1
    csrrw zero, mscratch, a1
    csrrs zero, mie, a1
    csrrc zero, mip, a1
    csrrwi a0, mstatus, 5
    csrrsi zero, mstatus, 8
    csrrci zero, mstatus, 8
    csrrwi zero, 0x7c0, 31
    csrrs a0, cycle, zero
    csrrs a0, time, zero
    csrrs a0, instret, zero
    csrrs a0, cycleh, zero
    csrrs a0, mhartid, zero
    csrrs a0, 0x7c1, zero
    # compressed forms
    c.addi4spn a0, sp, 16
    c.lw a1, 4(a2)
    c.sw a3, 124(a4)
    c.nop
    c.addi a0, -3
    c.jal start
    c.li a5, -32
    c.addi16sp sp, -64
    c.addi16sp sp, 496
    c.lui a4, 0x1f
    c.lui a4, 0xfffe0
    c.srli s0, 3
    c.srai s1, 31
    c.andi a0, -1
    c.sub a0, a1
    c.xor a2, a3
    c.or a4, a5
    c.and s0, s1
    c.j fwd
    c.beqz a0, fwd
    c.bnez s1, start
    c.slli a0, 4
    c.lwsp ra, 12(sp)
    c.jr a0
    c.jr ra
    c.mv a0, s0
    c.ebreak
    c.jalr a5
    c.add a0, a1
    c.swsp ra, 252(sp)
    .2byte 0
