/*
 * Gives C++ callers C linkage, so their calls match checksum.c's symbols.
 */
#ifndef CHECKSUM_H
#define CHECKSUM_H
#ifdef __cplusplus
extern "C" {
#endif
int Checksum(const int* pValues, int Count);
int Unused(int v);
#ifdef __cplusplus
}
#endif
#endif
