/* A small RTOS awareness library for the tests: the four exports the host
   requires, an initialisation entry and the two session calls, each of which
   counts its calls and logs through the host. */

#include <stdio.h>

struct HOST_API {
  void (*pfLog)(const char* sText);
};

struct PLUGIN_API {
  int (*pfInit)(void);
  int (*pfOnDebugStart)(void);
  int (*pfOnDebugEnd)(void);
};

static const struct HOST_API* s_pHost;
static int s_NumInits;
static int s_NumStarts;
static int s_NumEnds;

static void Say(const char* sWhat, int Count) {
  char ac[64];
  snprintf(ac, sizeof(ac), "test RTOS %s %d", sWhat, Count);
  if (s_pHost && s_pHost->pfLog) {
    s_pHost->pfLog(ac);
  }
}

static int Init(void) {
  Say("init", ++s_NumInits);
  return 7;
}

static int OnDebugStart(void) {
  Say("start", ++s_NumStarts);
  return 0;
}

static int OnDebugEnd(void) {
  Say("end", ++s_NumEnds);
  return 0;
}

static const struct PLUGIN_API s_Api = {Init, OnDebugStart, OnDebugEnd};

__attribute__((visibility("default"))) void PLUGIN_SetAPI(const struct HOST_API* pHost) { s_pHost = pHost; }
__attribute__((visibility("default"))) const struct PLUGIN_API* PLUGIN_GetAPI(void) { return &s_Api; }
__attribute__((visibility("default"))) int PLUGIN_GetVersion(void) { return 100; }
__attribute__((visibility("default"))) const char* PLUGIN_GetName(void) { return "Test RTOS"; }
