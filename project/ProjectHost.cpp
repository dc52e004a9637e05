/*
 * Holds one process-wide callback table, built on first use; each registration replaces it whole.
 */
#include "project/ProjectHost.h"

namespace {

PROJECT_HOST& Host() {
  static PROJECT_HOST s_Host;
  return s_Host;
}

}  // namespace

void PROJECT_SetHost(const PROJECT_HOST& NewHost) { Host() = NewHost; }
const PROJECT_HOST& PROJECT_GetHost() { return Host(); }
