// The device's job rings: tables, posting and refusal, waiting and its
// time-out, cancelling, muting, and posting from two threads at once.
#include <gtest/gtest.h>

#include <QMutexLocker>

#include <chrono>
#include <set>
#include <thread>

#include "DeviceTestSupport.h"
#include "target/DeviceEventWorker.h"
#include "target/DeviceJobs.h"

using namespace DeviceTest;

namespace {

// Exercises how the device takes, refuses, runs, cancels and reports jobs, and how the event ring
// carries the results to listeners. Tests that need jobs to stay queued hold the device mutex
// while they post, then release it and pump until the rings are empty. CDevice is one instance
// shared by the tests, so its job counters are compared as differences from a value taken at the
// start. Tests that fill the event ring empty it first with DEVEVT_Reset, because leftover events
// would take up slots they count.
class DeviceQueue : public ::testing::Test {
protected:
  void SetUp() override {
    m_pDevice = CDevice::GetInstance();
    // Events left by an earlier test are delivered here, before the test body creates its
    // recorder, so they cannot enter its counts.
    PumpFor(20);
  }
  void TearDown() override { PumpFor(20); }
  // Waits until the worker has emptied every ring.
  void WaitIdle() {
    // JT_ANY matches a job of whatever type, so a negative result means that nothing is queued.
    // ASSERT_TRUE leaves only this helper, not the calling test.
    ASSERT_TRUE(PumpUntil([this] { return m_pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; }, 10000));
  }
  CDevice* m_pDevice = nullptr;
};

TEST(DeviceJobTables, NamesRingsAndTimeouts) {
  struct Case {
    I32 Type;
    const char* Name;
    int Ring;
    int TimeoutMs;
  };
  // The last rows pin the fallbacks: 70, JT_ANY and JT_ANY_STEP have no name of their own but
  // still get ring 1 and 5000 ms, while 0 and JT_LAST give ring 2.
  const Case kCases[] = {
      {JT_CONNECT, "JT_CONNECT", 0, 120000},       {JT_RESET, "JT_RESET", 0, 60000},
      {JT_HALT, "JT_HALT", 0, 5000},               {JT_READ_REGS, "JT_READ_REGS", 1, 10000},
      {JT_READ_SYS_REG, "JT_READ_SYS_REG", 1, 5000}, {JT_WRITE_SYS_REG, "JT_WRITE_SYS_REG", 0, 5000},
      {JT_WRITE_MEM, "JT_WRITE_MEM", 0, 120000},   {JT_END_DOWNLOAD, "JT_END_DOWNLOAD", 0, 120000},
      {JT_READ_MEM, "JT_READ_MEM", 1, 10000},      {JT_EXEC_TRILO_CMD, "JT_EXEC_TRILO_CMD", 0, 60000},
      {JT_CONFIGURE, "JT_CONFIGURE", 0, 60000},    {JT_START_ZYM, "JT_START_ZYM", 0, 10000},
      {JT_FLUSH_ZYM, "JT_FLUSH_ZYM", 1, 10000},    {JT_WRITE_ZYM, "JT_WRITE_ZYM", 1, 5000},
      {JT_STOP_POWER_TRACE, "JT_STOP_POWER_TRACE", 0, 10000},
      {JT_MEASURE_CORE_SPEED, "JT_MEASURE_CORE_SPEED", 2, 5000},
      {JT_SET_EXEC_STATE, "JT_SET_EXEC_STATE", 0, 5000}, {JT_ANY_STEP, "Unknown", 1, 5000},
      {JT_ANY, "Unknown", 1, 5000},               {JT_LAST, "Last", 2, 5000},
      {70, "Unknown", 1, 5000},                     {0, "Unknown", 2, 5000},
  };
  for (const Case& c : kCases) {
    EXPECT_STREQ(DEVICE_GetJobName(c.Type), c.Name) << c.Type;
    EXPECT_EQ(DEVICE_GetJobQueue(c.Type), c.Ring) << c.Type;
    EXPECT_EQ(DEVICE_GetJobTimeout(c.Type), c.TimeoutMs) << c.Type;
  }
  // Only the speed measurement lands in ring 2.
  for (I32 t = 1; t < JT_LAST; ++t) {
    // The loop leaves out 0 and JT_LAST because both also map to ring 2, as the table above shows.
    EXPECT_EQ(DEVICE_GetJobQueue(t) == 2, t == JT_MEASURE_CORE_SPEED) << t;
  }
}

TEST(DeviceJobTables, OwnedBuffers) {
  CLogCapture Log;
  DEVICE_JOB Job = DEVICE_MakeJob(JT_WRITE_MEM);
  EXPECT_EQ(DEVICE_AllocJobParam(&Job, 0, 0), -1);
  EXPECT_TRUE(Log.Has("Size limit exceeded for dynamic parameter of job JT_WRITE_MEM."));
  // Parameter index 4 is refused; the successful call below uses index 0.
  EXPECT_EQ(DEVICE_AllocJobParam(&Job, 4, 8), -1);
  const char acText[] = "abc";
  ASSERT_EQ(DEVICE_SetJobParam(&Job, 0, 3, acText), 0);
  // Three bytes were asked for and the recorded size is 4, the extra byte holding the terminator.
  EXPECT_EQ(Job.aBufSize[0], 4u);
  EXPECT_STREQ(static_cast<const char*>(Job.apBuf[0]), "abc");  // always zero-terminated
  // An index that already holds a buffer is not allocated again, so the first buffer is not lost;
  // it has to be freed before the index can be reused.
  EXPECT_EQ(DEVICE_AllocJobParam(&Job, 0, 3), -1);
  EXPECT_TRUE(Log.Has("Job JT_WRITE_MEM has unallocated parameter."));
  DEVICE_JOB None = DEVICE_MakeJob(JT_LAST);
  EXPECT_EQ(DEVICE_AllocJobParam(&None, 0, 3), -1);
  // This job is never posted, so the test has to release the buffer itself. The pointer is reset
  // to null as well.
  DEVICE_FreeJobBuffers(&Job);
  EXPECT_EQ(Job.apBuf[0], nullptr);
}

TEST_F(DeviceQueue, RefusesBadTypesAndJobsWithoutTheirBuffer) {
  CLogCapture Log;
  for (I32 t : {0, 66, 70}) {
    DEVICE_JOB Job = DEVICE_MakeJob(t);
    EXPECT_EQ(m_pDevice->PostJob(&Job), -1) << t;
  }
  // A bad type is refused without a log line, unlike the missing buffer below, which is logged.
  EXPECT_TRUE(Log.Texts.empty());
  EXPECT_EQ(m_pDevice->PostJob(nullptr), -1);
  // A configuration job without its text would never run: refused at once,
  // and the ring goes on.
  const U64 Before = m_pDevice->GetNumJobsPosted();
  DEVICE_JOB Job = DEVICE_MakeJob(JT_CONFIGURE);
  EXPECT_EQ(m_pDevice->PostJob(&Job), -1);
  EXPECT_TRUE(Log.Has("Job JT_CONFIGURE not scheduled"));
  // A refused job does not count as posted.
  EXPECT_EQ(m_pDevice->GetNumJobsPosted(), Before);
  CRecorder Rec;
  EXPECT_EQ(m_pDevice->PostSimpleJob(JT_RESET_BPS), 0);
  EXPECT_TRUE(PumpUntil([&] { return Rec.Count("ResetBPsDone") == 1; }));
}

TEST_F(DeviceQueue, FullRingRefusesThe10001stJob) {
  CLogCapture Log;
  const U64 Canceled = m_pDevice->GetNumJobsCanceled();
  {
    QMutexLocker Hold(m_pDevice->GetDeviceMutex());  // no pass runs meanwhile
    DEVEVT_Reset();
    for (U32 i = 0; i < DEVICE_JOB_RING_SIZE; ++i) {
      ASSERT_EQ(m_pDevice->PostSimpleJob(JT_RESET_BPS), 0) << i;
    }
    // Every slot of the ring is usable: the job that fills the last one is accepted without a
    // message. The next is refused although its type differs, since both types share the ring.
    EXPECT_FALSE(Log.Has("Queue is full"));
    EXPECT_EQ(m_pDevice->PostSimpleJob(JT_CLEAR_ALL_BPS), -1);
    EXPECT_EQ(Log.CountOf("Job JT_CLEAR_ALL_BPS not scheduled. Queue is full."), 1);
    // The other rings still take jobs.
    I32 Ring = 4;
    // Ring starts at 4, so reading 0 afterwards proves that the call wrote it.
    EXPECT_GE(m_pDevice->FindQueuedJob(JT_RESET_BPS, &Ring), 0);
    EXPECT_EQ(Ring, 0);
    EXPECT_TRUE(m_pDevice->IsRunControlJobQueued(JT_RESET_BPS));
    EXPECT_FALSE(m_pDevice->IsRunControlJobQueued(JT_ANY_STEP));
    // Recycled without events once cancelled.
    EXPECT_EQ(m_pDevice->CancelAllJobs(), static_cast<int>(DEVICE_JOB_RING_SIZE));
    DEVEVT_Reset();
  }
  // Created only after the cancelling, so a ResetBPsDone counted here could only come from a
  // cancelled job that ran after all.
  CRecorder Rec;
  WaitIdle();
  PumpFor(20);
  EXPECT_EQ(Rec.Count("ResetBPsDone"), 0);
  EXPECT_EQ(m_pDevice->GetNumJobsCanceled() - Canceled, DEVICE_JOB_RING_SIZE);
  // The cancelled slots are free again, so the ring accepts and runs a new job.
  EXPECT_EQ(m_pDevice->PostSimpleJob(JT_RESET_BPS), 0);
  EXPECT_TRUE(PumpUntil([&] { return Rec.Count("ResetBPsDone") == 1; }));
}

TEST_F(DeviceQueue, WaitTimesOutAndTheJobStillRuns) {
  CLogCapture Log;
  CRecorder Rec;
  int Ring = -1;
  U32 Slot = 0;
  {
    QMutexLocker Hold(m_pDevice->GetDeviceMutex());
    DEVICE_JOB Job = DEVICE_MakeJob(JT_RESET_BPS);
    // Ring and Slot are filled in by PostJob and identify this one job for the waits below.
    ASSERT_EQ(m_pDevice->PostJob(&Job, &Ring, &Slot), 0);
    EXPECT_EQ(m_pDevice->WaitForJob(Ring, Slot, false, 30), -1);
    EXPECT_TRUE(Log.Has("Timeout while waiting for Job JT_RESET_BPS"));
  }
  // The time-out gave up only the wait, not the job, which runs once the mutex is free. It may
  // finish before this call, so the check accepts any result that is not negative.
  EXPECT_GE(m_pDevice->WaitForJob(Ring, Slot, true, -1), 0);
  EXPECT_TRUE(PumpUntil([&] { return Rec.Count("ResetBPsDone") == 1; }));
  EXPECT_EQ(m_pDevice->WaitForJobOfType(JT_RESET_BPS, false, -1), 1);  // none queued
  // This slot index is one past the last. The wait returns 0 for it, not the -1 of a time-out.
  EXPECT_EQ(m_pDevice->WaitForJob(0, DEVICE_JOB_RING_SIZE, false, -1), 0);
}

TEST_F(DeviceQueue, HaltCancelsTheQueuedReads) {
  CRecorder Rec;
  const U64 Canceled = m_pDevice->GetNumJobsCanceled();
  {
    // Without the lock the worker could run some reads before the halt is posted, and the count of
    // cancelled jobs would vary.
    QMutexLocker Hold(m_pDevice->GetDeviceMutex());
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(m_pDevice->ReadMemAsync(0x20000000, 4, 0, AW_ANY, 0, nullptr), 0);
    }
    DEVICE_JOB Speed = DEVICE_MakeJob(JT_MEASURE_CORE_SPEED);
    ASSERT_EQ(m_pDevice->PostJob(&Speed), 0);
    ASSERT_EQ(m_pDevice->HaltAsync(), 0);
  }
  WaitIdle();
  PumpFor(20);
  // 50 reads from ring 1 and one speed measurement from ring 2 make 51, so the halt clears both
  // rings.
  EXPECT_EQ(m_pDevice->GetNumJobsCanceled() - Canceled, 51u);
  EXPECT_EQ(Rec.Count("ReadMemDone") + Rec.Count("ReadMemFailed"), 0);
  EXPECT_EQ(Rec.Count("HaltDone"), 0);  // a halt job never raises its own event
}

TEST_F(DeviceQueue, MutedJobRaisesNoEvent) {
  CRecorder Rec;
  m_pDevice->SetJobMuted(JT_RESET_BPS, true);
  ASSERT_EQ(m_pDevice->PostSimpleJob(JT_RESET_BPS), 0);
  EXPECT_EQ(m_pDevice->WaitForJobOfType(JT_RESET_BPS, true, -1) >= 0, true);
  WaitIdle();
  PumpFor(20);
  // The mute stays on until the job has run and pending events are delivered. It is then lifted
  // because later tests use the same device and job type.
  m_pDevice->SetJobMuted(JT_RESET_BPS, false);
  EXPECT_EQ(Rec.Count("ResetBPsDone"), 0);
}

// Two threads post at once: every job is stamped with its own number, runs
// once and is reported once.
TEST_F(DeviceQueue, PostingFromTwoThreads) {
  // Overrides the general job callback because it needs the job record with its SeqNo. Seen holds
  // distinct numbers and Done counts reports, so a number used twice would leave Seen smaller than
  // Done.
  struct CSeqRecorder : CDeviceEventListener {
    std::set<U64> Seen;
    int Done = 0;
    void OnJobEvent(DEVICE_JOB* pJob) override {
      if (pJob->Type == JT_RESET_EXEC_STATE) {
        Seen.insert(pJob->SeqNo);
        ++Done;
      }
    }
  } Rec;
  constexpr int kPerThread = 2000;
  const U64 Run = m_pDevice->GetNumJobsRun();
  auto Poster = [this] {
    for (int i = 0; i < kPerThread; ++i) {
      // A refused post is tried again after yielding, so each thread lands exactly kPerThread
      // jobs.
      while (m_pDevice->PostSimpleJob(JT_RESET_EXEC_STATE) != 0) {
        QThread::yieldCurrentThread();
      }
    }
  };
  std::thread a(Poster);
  std::thread b(Poster);
  // Deliver while they post, so that the event ring never fills.
  ASSERT_TRUE(PumpUntil([&] { return Rec.Done == 2 * kPerThread; }, 20000));
  a.join();
  b.join();
  EXPECT_EQ(Rec.Seen.size(), static_cast<size_t>(2 * kPerThread));
  EXPECT_EQ(m_pDevice->GetNumJobsRun() - Run, static_cast<U64>(2 * kPerThread));
}

TEST(DeviceEvents, FullEventRingDropsAndReleasesTheJob) {
  CDevice* pDevice = CDevice::GetInstance();
  PumpFor(20);
  DEVEVT_Reset();
  for (U32 i = 0; i < DEVEVT_RING_SIZE; ++i) {
    // Progress values may use all the slots, unlike the log lines in the next test.
    ASSERT_EQ(DEVEVT_Post(DEVEVT_PROGRESS_VALUE, i, 0), 0);
  }
  EXPECT_EQ(DEVEVT_Post(DEVEVT_PROGRESS_VALUE, 1, 0), -1);
  // A notification that finds no room is released at once.
  pDevice->Notify(JT_RESET_BPS, 0, 0, 0, 0);
  DEVEVT_Reset();
  const char* sLong = nullptr;
  std::string Text(1500, 'x');
  // Registered after the ring was emptied, so LogTexts can only hold the long line.
  CRecorder Rec;
  DEVEVT_PostLogMsg(Text.c_str(), MSG_FLAG_INFO);
  DEVEVT_Drain(10);
  ASSERT_EQ(Rec.LogTexts.size(), 1u);
  // The 1500 characters arrive cut to 1000.
  EXPECT_EQ(Rec.LogTexts[0].size(), 1000u);
  (void)sLong;
}

// Log lines that the GUI thread does not take as fast as they come fill the ring only up to
// its last slots: the completion of a job (a halt's end, say) still finds its room.
TEST(DeviceEvents, AFloodOfLogLinesLeavesRoomForAJobsCompletion) {
  PumpFor(20);
  DEVEVT_Reset();
  U32 NumLines = 0;
  // The first condition bounds the loop even if no post were refused.
  while (NumLines < DEVEVT_RING_SIZE &&
         DEVEVT_Post(DEVEVT_LOG_MSG, DEVEVT_PutText("Resuming target..."), MSG_FLAG_INFO) == 0) {
    ++NumLines;
  }
  EXPECT_EQ(NumLines, DEVEVT_RING_SIZE - DEVEVT_RESERVED_SLOTS);
  EXPECT_EQ(DEVEVT_Post(DEVEVT_JOB_POSTED, JT_HALT, 0), -1);
  // With log lines at their limit, a posted notice is refused too, while completions and status
  // messages may still use the reserved slots.
  EXPECT_EQ(DEVEVT_Post(DEVEVT_JOB_DONE, 0, 0), 0);
  EXPECT_EQ(DEVEVT_Post(DEVEVT_STATUS_MSG, 0, 0), 0);
  // Drops the flood so that it does not reach listeners of later tests.
  DEVEVT_Reset();
}

TEST(DeviceEvents, ListenersRegisterAndUnregister) {
  const int Before = CDeviceEventListener::GetCount();
  {
    CRecorder a;
    // Held by pointer so that it can be destroyed between its neighbours, which checks removal
    // from the middle of the registered listeners.
    auto b = std::make_unique<CRecorder>();
    CRecorder c;
    EXPECT_EQ(CDeviceEventListener::GetCount(), Before + 3);
    b.reset();
    EXPECT_EQ(CDeviceEventListener::GetCount(), Before + 2);
    DEVEVT_Reset();
    DEVEVT_GetPostFunc(DEVEVT_CONNECTION_LOST)(0, 0);
    DEVEVT_Drain(10);
    EXPECT_EQ(a.Count("ConnectionLost"), 1);
    EXPECT_EQ(c.Count("ConnectionLost"), 1);
  }
  EXPECT_EQ(CDeviceEventListener::GetCount(), Before);
}

// Raised on the GUI thread, the before-resume event reaches the listeners
// before the job is even queued.
TEST(DeviceEvents, AboutToResumeIsDeliveredAtOnceOnTheGuiThread) {
  CDevice* pDevice = CDevice::GetInstance();
  PumpFor(20);
  struct COrder : CDeviceEventListener {
    bool WasQueued = true;
    // Starts as true, so the test also fails if the event never arrives.
    void OnDeviceAboutToResume(RESUME_MODES) override {
      WasQueued = CDevice::GetInstance()->FindQueuedJob(JT_CONTINUE, nullptr) >= 0;
    }
  } Rec;
  QMutexLocker Hold(pDevice->GetDeviceMutex());
  ASSERT_EQ(pDevice->ContinueAsync(GO_USER), 0);
  EXPECT_FALSE(Rec.WasQueued);
  // Cancelled while the mutex is still held, so the resume never runs on the device.
  pDevice->CancelAllJobs();
}

// The GUI thread's worker drains the ring on its 1 ms timer and idles when
// the ring is empty.
TEST(DeviceEvents, WorkerDeliversAndIdles) {
  CDevice* pDevice = CDevice::GetInstance();
  PumpFor(20);
  CRecorder Rec;
  CDeviceEventWorker Worker;
  EXPECT_FALSE(Worker.isActive());
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(pDevice->PostSimpleJob(JT_RESET_BPS), 0);
  }
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Rec.Count("ResetBPsDone") < 25 && std::chrono::steady_clock::now() < End) {
    // Runs the Qt event loop directly, because the worker's timer fires only from there.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EXPECT_EQ(Rec.Count("ResetBPsDone"), 25);
  // Sleeps past the timer period so that another tick is due; it finds the ring empty and the
  // worker goes idle.
  QThread::msleep(5);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(Worker.isActive());
  EXPECT_EQ(DEVEVT_GetNumPushed(), DEVEVT_GetNumPopped());
}

}  // namespace
