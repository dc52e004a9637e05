#pragma once
// Device events: the ring of 10,000 events from the device thread to the GUI
// thread, the ring of 1,000 texts, the posting functions and the delivery
// of an event to the registered listeners.

#include "base/Log.h"
#include "target/DeviceTypes.h"

class CDeviceEventListener;
class CDeviceEventWorker;

constexpr U32 DEVEVT_RING_SIZE = 10000;
constexpr U32 DEVEVT_TEXT_RING_SIZE = 1000;
// Slots of the event ring that log lines and notices of posted jobs leave to the other events.
constexpr U32 DEVEVT_RESERVED_SLOTS = 1000;
constexpr U32 DEVEVT_TEXT_LEN = 1000;

// Appends one event; 0, or -1 when the ring is full ("Target event queue
// full. job not inserted").
int DEVEVT_Post(I32 Kind, U64 a, U64 b);
// Copies a text (at most 1,000 characters) into the next text slot.
U32 DEVEVT_PutText(const char* sText);
const char* DEVEVT_GetText(U32 Slot);
// Takes the oldest event; Kind 0 when the ring is empty.
void DEVEVT_Pop(DEVICE_EVENT* pEvent);
// Delivers one event to the listeners (releases a finished job afterwards).
void DEVEVT_DispatchEvent(const DEVICE_EVENT* pEvent);
void DEVEVT_DispatchJob(DEVICE_JOB* pJob);
bool DEVEVT_IsStaleJob(const DEVICE_JOB* pJob);
// Pops and dispatches up to MaxEvents events; the number dispatched.
int DEVEVT_Drain(int MaxEvents);
// Empties the ring and the counters (the event worker does this when made).
void DEVEVT_Reset();
U64 DEVEVT_GetNumPushed();
U64 DEVEVT_GetNumPopped();

// The posting functions, one per kind (in a table other modules call through).
typedef int (*DEVEVT_POST_FUNC)(U64 a, U64 b);
DEVEVT_POST_FUNC DEVEVT_GetPostFunc(I32 Kind);
// Typed helpers over the table.
int DEVEVT_PostJobPosted(I32 Type);
int DEVEVT_PostJobDone(DEVICE_JOB* pJob);
int DEVEVT_PostLogMsg(const char* sText, MSG_FLAGS Flags);
int DEVEVT_PostStatusMsg(const char* sText);
int DEVEVT_PostProgressMsg(const char* sText);
// Kinds 7 to 9: delivered at once when raised on the GUI thread.
int DEVEVT_PostAboutToDisconnect();
int DEVEVT_PostAboutToResume(RESUME_MODES Mode);
int DEVEVT_PostAboutToStep();

// The one event worker, registered by its constructor.
void DEVEVT_SetWorker(CDeviceEventWorker* pWorker);
// The device data manager: the only listener of finished register and
// memory reads.
void DEVEVT_SetDataManager(CDeviceEventListener* pListener);
