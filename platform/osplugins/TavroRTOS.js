// RTOS awareness of TavroRTOS, the small round-robin kernel of Tavro's test
// programs: its tasks are the task control blocks (os_tcb_t) linked from
// g_os_task_list, the running one is g_os_current. A task that is not running
// has its registers saved on its own stack, at the control block's sp:
//   Cortex-M: r8-r11, r4-r7, then the exception frame r0-r3, r12, lr, pc, xpsr;
//   RV32:     mepc, x1, (unused), x3 ... x31.

var STACK_PATTERN = 0xA5;
var TCB_FIELDS = ["sp", "next", "id", "priority", "state", "stack_base", "stack_size", "run_count"];
var STATE_TEXTS = { TASK_READY: "Ready", TASK_RUNNING: "Running", TASK_WAITING: "Waiting" };
var MAX_TASKS = 64;

function getOSName() {
  return "TavroRTOS";
}

function init() {
  Threads.clear();
  Threads.newqueue("Task List");
  Threads.setColumns("ID", "Name", "Priority", "State", "Stack Used", "Stack Size", "Run Count");
  Threads.setSortByNumber("Priority");
  Threads.setColor("State", "Ready", "Running", "Waiting");
}

function isRiscV() {
  return typeof Debug.evaluate("os_trap_entry") != "undefined";
}

function hex(value) {
  return "0x" + value.toString(16).toUpperCase();
}

// A field of the control block at an address.
function tcbField(tcb, field) {
  return Debug.evaluate("((os_tcb_t *)" + hex(tcb) + ")->" + field);
}

// The bytes of the task's stack that were ever written: the stack grows down from its
// end, so the pattern still at its base was never overwritten.
function stackUsed(base, size) {
  var CHUNK = 256;
  for (var offset = 0; offset < size; offset += CHUNK) {
    var n = size - offset < CHUNK ? size - offset : CHUNK;
    var bytes = TargetInterface.peekBytes(base + offset, n);
    for (var i = 0; i < n; i++) {
      if (bytes[i] != STACK_PATTERN) {
        return size - offset - i;
      }
    }
  }
  return 0;
}

function stateText(state) {
  var text = STATE_TEXTS[state];
  return typeof text == "undefined" ? String(state) : text;
}

function update() {
  Threads.clear();
  var current = Debug.evaluate("g_os_current");
  var tcb = Debug.evaluate("g_os_task_list");
  for (var n = 0; tcb && n < MAX_TASKS; n++) {
    var t = {};
    for (var i = 0; i < TCB_FIELDS.length; i++) {
      t[TCB_FIELDS[i]] = tcbField(tcb, TCB_FIELDS[i]);
    }
    var name = tcbField(tcb, "name");
    // The running task's registers are the CPU's own: it gets handle 0.
    var handle = tcb == current ? 0 : tcb;
    Threads.add(String(t.id), name, t.priority, stateText(t.state), stackUsed(t.stack_base, t.stack_size),
                t.stack_size, t.run_count, handle);
    tcb = t.next;
  }
}

// Little-endian words from the bytes of a read.
function words(address, count) {
  var bytes = TargetInterface.peekBytes(address, count * 4);
  var result = [];
  for (var i = 0; i < count; i++) {
    var b = 4 * i;
    result[i] = bytes[b] + bytes[b + 1] * 0x100 + bytes[b + 2] * 0x10000 + bytes[b + 3] * 0x1000000;
  }
  return result;
}

// The registers of a task that is not running, in the core's register order.
function getregs(handle) {
  var sp = TargetInterface.peekWord(handle);
  var regs = [];
  var i;
  if (isRiscV()) {
    var w = words(sp, 32);
    for (i = 0; i < 65; i++) {
      regs[i] = 0;
    }
    for (i = 1; i < 32; i++) {
      regs[i] = w[i];
    }
    regs[2] = sp + 128;
    regs[64] = w[0];
    return regs;
  }
  var f = words(sp, 16);
  var order = [8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12];
  for (i = 0; i < order.length; i++) {
    regs[i] = f[order[i]];
  }
  var xpsr = f[15];
  regs[13] = sp + 64 + ((xpsr & 0x200) ? 4 : 0);
  regs[14] = f[13];
  regs[15] = f[14];
  regs[16] = xpsr;
  return regs;
}

// The kernel switches tasks in its timer handler.
function getContextSwitchAddrs() {
  var handler = Debug.evaluate(isRiscV() ? "&os_trap_entry" : "&SysTick_Handler");
  return typeof handler == "undefined" ? [] : [handler];
}
