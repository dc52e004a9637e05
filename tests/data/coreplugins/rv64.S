# RV64-only instructions for the decoder table test (RV64IMAC with Zicsr).
    .option norelax
    .text
start:
    ld a0, 8(sp)
    sd s0, -16(sp)
    lwu t0, 4(t1)
    addiw a0, a0, 1
    addiw a0, a1, 0
    slliw a2, a3, 31
    srliw a2, a3, 5
    sraiw a2, a3, 7
    slli a0, a0, 63
    srli a0, a0, 32
    srai a0, a0, 33
    addw a0, a1, a2
    subw a0, a1, a2
    subw a0, zero, a2
    sllw a0, a1, a2
    srlw a0, a1, a2
    sraw a0, a1, a2
    mulw a0, a1, a2
    divw a0, a1, a2
    divuw a0, a1, a2
    remw a0, a1, a2
    remuw a0, a1, a2
    lr.d a0, (a1)
    sc.d a0, a2, (a1)
    amoadd.d a0, a2, (a1)
    amoswap.d.aq a0, a2, (a1)
    c.ld a0, 8(a1)
    c.sd a2, 248(a3)
    c.ldsp ra, 504(sp)
    c.sdsp s0, 8(sp)
    c.addiw a0, -1
    c.addiw a0, 0
    c.subw a0, a1
    c.addw s0, s1
    c.slli a0, 40
    c.srli a0, 33
    jal ra, start
    beq a0, a1, start
