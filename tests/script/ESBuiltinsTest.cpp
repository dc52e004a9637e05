// The built-in objects: results of scripts that use them, the errors they
// raise with their place, load, dates, and natives over huge lengths.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include "script/engine/ESBuiltins.h"
#include "tests/script/ScriptRun.h"

namespace {

using ScriptRun::Case;
using ScriptRun::Eval;
using ScriptRun::ExpectResults;

// A case pairs a script with the shown form of its result: strings stand in quotes, a thrown error
// as name and message. As there is no call or apply, toString is planted as a property t to run it
// on another object. That reveals the class a native function reports: Math.abs gives Math and
// parseInt gives global, while Math itself gives Object and a script function gives Function.
TEST(ESBuiltins, ObjectAndFunction) {
  // Built-in properties are enumerable here, so for-in over an empty object lists seven inherited
  // names. The count of 33 for Math includes those seven and leaves 26 of its own. In the Function
  // rows the last argument is the body and those before it are parameters; an empty one takes no
  // position, so 7 arrives in a. Native functions cannot be used with new.
  const Case Cases[] = {
      {"Object.prototype.toString.call", "undefined"},  // no call or apply in this dialect
      {"var o = Object(); o.toString()", "\"[object Object]\""},
      {"typeof Object(null)", "\"object\""},
      {"Object(5).valueOf()", "5"},
      {"var o = {}; Object(o) == o", "true"},
      {"[1].toString == Array.prototype.toString", "true"},
      {"var t = Object.prototype.toString; Math.t = t; Math.t()", "\"[object Object]\""},
      {"Math.abs.t = Object.prototype.toString; Math.abs.t()", "\"[object Math]\""},
      {"parseInt.t = Object.prototype.toString; parseInt.t()", "\"[object global]\""},
      {"var e = new SyntaxError('x'); e.t = Object.prototype.toString; e.t()", "\"[object Error]\""},
      {"function f() {} f.t = Object.prototype.toString; f.t()", "\"[object Function]\""},
      {"(new String('ab')).valueOf()", "\"ab\""},
      {"var o = {a: 1}; o.hasOwnProperty('a') + ',' + o.hasOwnProperty('toString')", "\"true,false\""},
      {"[].hasOwnProperty('length')", "true"},
      {"(new String('ab')).hasOwnProperty('length')", "false"},
      {"Object.prototype.isPrototypeOf({})", "true"},
      {"var o = {}; o.isPrototypeOf(o)", "false"},
      {"Object.prototype.isPrototypeOf(5)", "false"},
      {"Object.prototype.propertyIsEnumerable('toString')", "true"},
      {"var s = ''; for (var k in {}) s += k + ' '; s",
       "\"constructor toString toLocaleString valueOf hasOwnProperty isPrototypeOf propertyIsEnumerable \""},
      {"Function('a', 'b', 'return a+b')(2, 3)", "5"},
      {"Function('', 'a', 'return a')(7)", "7"},
      {"Function('return 1')()", "1"},
      {"var g = new Function('a', 'return a * 2'); g(4)", "8"},
      {"Function('return 1').toString()", "\"<<function>>\""},
      {"function f() { return 1; } f.toString()", "\"<<function>>\""},
      {"Math.abs.toString()", "\"<<function>>\""},
      {"Function.prototype.length", "0"},
      {"Function('a b', 'return 1')", "SyntaxError: expected , found an identifier"},
      {"new Math.abs(1)", "TypeError: new must be given a constructor object"},
      {"new parseInt('1')", "TypeError: new must be given a constructor object"},
      {"var c = ''.charAt; new c(0)", "TypeError: new must be given a constructor object"},
      {"var s = 0; for (var k in Math) s++; s", "33"},
      {"delete Math.PI; typeof Math.PI", "\"undefined\""},
      {"Array.prototype.join = 5; typeof [].join", "\"number\""},
  };
  // std::size takes the row count from the array's type, so a new row needs no other change.
  ExpectResults(Cases, std::size(Cases));
}

// An element that is undefined counts as absent: concat drops the one inside an array but counts
// the one passed directly, giving length 4, and reverse leaves index 2 without a property. slice
// ends its result at the last element present, so length 5 with three elements yields 2. join
// prints null and undefined as empty text, yet a null separator becomes the word null.
TEST(ESBuiltins, Array) {
  // Lowering length deletes nothing: a[5] still reads 1 after length is set to 2. '01', '-1' and
  // 2147483647 are ordinary property names and leave length at 0. Without a function sort compares
  // texts, hence 1,10,9, and puts undefined last; a comparison that answers -1 each time must
  // still end, here with the order unchanged.
  const Case Cases[] = {
      {"Array(3).length", "3"},
      {"var a = Array(3); a.hasOwnProperty('0')", "false"},
      {"Array(-1)", "RangeError: bad length in array constructor"},
      {"Array(1.5)", "RangeError: bad length in array constructor"},
      {"Array(4294967296)", "RangeError: bad length in array constructor"},
      {"Array('3').length + ':' + Array('3')[0]", "\"1:3\""},
      {"Array().length", "0"},
      {"(new Array(2)).length", "2"},
      {"var a = []; a[5] = 1; a.length", "6"},
      {"var a = []; a[5] = 1; a.length = 2; a[5]", "1"},
      {"var a = []; a.length = 2.5; a.length", "2"},
      {"var a = []; a['01'] = 1; a['-1'] = 1; a[2147483647] = 1; a.length", "0"},
      {"[1, null, undefined, 3].join('-')", "\"1---3\""},
      {"[1, 2].toString()", "\"1,2\""},
      {"[].join()", "\"\""},
      {"[1, 2].join(null)", "\"1null2\""},
      {"[1, 2].join()", "\"1,2\""},
      {"var a = [1].concat([2, undefined, 3], undefined); a.length + ':' + a.join('/')", "\"4:1/2/3/\""},
      {"var a = [1].concat([[2, 3]]); a.length", "2"},
      {"[].push(1, 2)", "2"},
      {"var a = [1, 2]; a.push(3); a.join()", "\"1,2,3\""},
      {"var a = []; a.pop() + ':' + a.length", "\"undefined:0\""},
      {"var a = []; a.shift() + ':' + a.length", "\"undefined:0\""},
      {"var a = [1, 2, 3]; a.pop() + ':' + a.join()", "\"3:1,2\""},
      {"var a = [1, 2, 3]; a.shift() + ':' + a.join()", "\"1:2,3\""},
      {"[1, 2, 3].reverse().join()", "\"3,2,1\""},
      {"var a = [1, undefined, 3, 4]; a.reverse(); a.hasOwnProperty('2')", "false"},
      {"[3, 1, 2].sort().join()", "\"1,2,3\""},
      {"[10, 9, 1].sort().join()", "\"1,10,9\""},
      {"var a = [2, undefined, 1].sort(); a[0] + ',' + a[1] + ',' + a[2] + ',' + a.length", "\"1,2,undefined,3\""},
      {"var a = [null, 2, 1].sort(); a[0] + ',' + a[1] + ',' + a[2]", "\"1,2,null\""},
      {"[1, 2].sort('x')", "Error: Array.prototype.sort argument is not a function"},
      {"[3, 1, 2].sort(function (a, b) { return -1; }).join()", "\"3,1,2\""},
      {"[3, 10, 2, 1].sort(function (a, b) { return a - b; }).join()", "\"1,2,3,10\""},
      {"[1, 2, 3, 4, 5].slice(-2).join()", "\"4,5\""},
      {"[1, 2, 3, 4, 5].slice(3, 1).length", "0"},
      {"var a = [1, 2, 3]; a.length = 5; a.slice(1).length", "2"},
      {"[1, 2, 3].slice(1, 2).join()", "\"2\""},
      {"var o = {f: Array.prototype.toString}; o.f()",
       "TypeError: Array.prototype.toString requires an array"},
      {"var o = {length: 2, 0: 'a', 1: 'b', j: Array.prototype.join}; o.j('+')", "\"a+b\""},
  };
  ExpectResults(Cases, std::size(Cases));
}

// fromCharCode keeps 16 bits: 65601 is 65536 + 65, the code of A. For lastIndexOf the second
// argument is the last allowed start, so in 'banana' a limit of 2 finds the match at 1.
// substring(4, 1) swaps its ends where slice gives nothing, and slice alone counts negative
// positions from the end. The pattern of replace is plain text, and each match is replaced.
TEST(ESBuiltins, String) {
  // trim also shrinks inner runs of white space to one blank. In the long case s grows to 32768
  // characters, then by 32765 to 65533. With one blank in front, the inner run covers positions
  // 65534 to 65537 and so crosses 65536. Two copies and one blank make 131067 characters, and
  // finding the same blank at 65533 from both ends proves that the run left just one.
  const Case Cases[] = {
      {"'abc'.length", "3"},
      {"var s = new String('ab'); s.length = 5; s.length", "2"},
      {"String.prototype.length", "0"},
      {"String()", "\"undefined\""},
      {"(new String()).valueOf()", "\"undefined\""},
      {"String(12)", "\"12\""},
      {"String(null)", "\"null\""},
      {"String.fromCharCode(72, 105)", "\"Hi\""},
      {"String.fromCharCode(65601)", "\"A\""},
      {"String.fromCharCode()", "\"\""},
      {"'abc'.charAt(-1) + 'abc'.charAt(3)", "\"\""},
      {"'abc'.charAt(1.7)", "\"b\""},
      {"'abc'.charCodeAt(5)", "NaN"},
      {"'abc'.charCodeAt(0)", "97"},
      {"'ab'.concat(1, null)", "\"ab1null\""},
      {"'banana'.indexOf('an')", "1"},
      {"'banana'.indexOf('an', 2)", "3"},
      {"'banana'.indexOf('an', -5)", "1"},
      {"'banana'.lastIndexOf('an')", "3"},
      {"'banana'.lastIndexOf('an', 2)", "1"},
      {"'banana'.lastIndexOf('an', 100)", "3"},
      {"'banana'.indexOf('x')", "-1"},
      {"'a'.localeCompare('a')", "0"},
      {"'a-b-c'.replace('-', '+')", "\"a+b+c\""},
      {"'abc'.match('b')", "undefined"},
      {"'abcabc'.search('c')", "2"},
      {"'abcdef'.slice(-2)", "\"ef\""},
      {"'abcdef'.slice(4, 1)", "\"\""},
      {"'abcdef'.substring(4, 1)", "\"bcd\""},
      {"'abcdef'.substring(-3, 2)", "\"ab\""},
      {"'abcdef'.substring(2, 1e10)", "\"cdef\""},
      {"'abcdef'.slice(1e10)", "\"\""},
      {"var p = 'a,b,,c'.split(','); p.length + ':' + p[2] + ':' + p[3]", "\"4::c\""},
      {"'abc'.split(',').length", "1"},
      {"'  a   b  '.trim()", "\"a b\""},
      {"'\\t\\n a\\t\\tb \\r\\n c'.trim()", "\"a b c\""},
      // Longer than a window, with a run of white space across the windows' border.
      {"var s = 'a'; while (s.length < 32768) s += s; s += s.slice(3); "
       "var r = (' ' + s + ' \\t\\n ' + s + ' ').trim(); r.length + ':' + r.indexOf(' ') + ':' + r.lastIndexOf(' ')",
       "\"131067:65533:65533\""},
      {"'   '.trim().length + ':' + 'ab'.trim()", "\"0:ab\""},
      {"'aBc'.toUpperCase() + 'aBc'.toLowerCase()", "\"ABCabc\""},
      {"var n = new Number(1); n.f = String.prototype.toString; n.f()",
       "TypeError: String.prototype.toString called on non-String object"},
      {"var n = new Number(25); n.f = String.prototype.charAt; n.f(0)", "\"2\""},
  };
  ExpectResults(Cases, std::size(Cases));
}

// Signed zeros compare equal, so the rows divide 1 by the result: the sign of the infinity shows
// which zero it was. Rounding adds one half and takes the floor, so -2.5 gives -2, and
// 0.49999999999999994 gives 1 because the sum already rounds up to 1 in double arithmetic.
TEST(ESBuiltins, NumberBooleanAndMath) {
  // In a radix other than ten a negative whole number appears as its 64-bit two's complement: -255
  // is 2^64 - 255, or ffffffffffffff01. A fraction ignores the radix and prints in decimal, and
  // radix 0 means ten. Random numbers are multiples of 1/32768, which the last row checks by
  // scaling them back to whole numbers.
  const Case Cases[] = {
      {"Number()", "NaN"},
      {"Number('12')", "12"},
      {"(new Number(3)).valueOf()", "3"},
      {"Number.MIN_VALUE == 5e-324", "true"},
      {"Number.MAX_VALUE == 1.7976931348623157e308", "true"},
      {"(255).toString(16)", "\"ff\""},
      {"(255).toString()", "\"255\""},
      {"(255).toString(0)", "\"255\""},
      {"(-255).toString(16)", "\"ffffffffffffff01\""},
      {"(0.5).toString(2)", "\"0.5\""},
      {"(255).toString(1)", "RangeError: radix should be 2 through 36"},
      {"(255).toString(37)", "RangeError: radix should be 2 through 36"},
      {"(255).toString(-16)", "RangeError: radix should be 2 through 36"},
      {"(3.14159).toFixed(2)", "\"3.14\""},
      {"(1e21).toFixed(2)", "\"1000000000000000000000.00\""},
      {"(2.5).toFixed()", "\"3\""},
      {"(1).toFixed(21)", "RangeError: fraction digits should 0 through 20"},
      {"(1).toFixed(-1)", "RangeError: fraction digits should 0 through 20"},
      {"var o = {f: Number.prototype.valueOf}; o.f()", "TypeError: Number.prototype.valueOf called on non-Number object"},
      {"Boolean()", "false"},
      {"Boolean('')", "false"},
      {"Boolean('0')", "true"},
      {"typeof new Boolean(false)", "\"object\""},
      {"(new Boolean(false)).valueOf()", "false"},
      {"true.toString()", "\"true\""},
      {"var n = new Number(1); n.f = Boolean.prototype.toString; n.f()",
       "TypeError: Boolean.prototype.toString called on non-Boolean object"},
      {"Math.max()", "-Infinity"},
      {"Math.min()", "Infinity"},
      {"Math.max(1.5, 2.7)", "2.7"},
      {"Math.max(1, NaN, 3)", "NaN"},
      {"1 / Math.max(-0, 0)", "Infinity"},
      {"1 / Math.min(0, -0)", "-Infinity"},
      {"1 / Math.abs(-0)", "Infinity"},
      {"1 / Math.round(-0.4)", "-Infinity"},
      {"1 / Math.round(-0.5)", "-Infinity"},
      {"Math.round(-0.6)", "-1"},
      {"Math.round(2.5) + ',' + Math.round(-2.5)", "\"3,-2\""},
      {"Math.round(0.49999999999999994)", "1"},
      {"Math.floor(-1.5) + Math.ceil(1.2) + Math.sqrt(16) + Math.pow(2, 10)", "1028"},
      {"Math.PI == 3.141592653589793", "true"},
      {"Math.LOG10E == 1 / Math.LN10", "true"},
      {"var r = Math.random(); r >= 0 && r < 1 && r * 32768 == Math.floor(r * 32768)", "true"},
  };
  ExpectResults(Cases, std::size(Cases));
}

// An error inside eval does not reach the caller: a throw and a syntax error both leave undefined.
// An error made without a message has no message property of its own and reads the empty one from
// its prototype, while a given message keeps its type, so 42 stays a number.
TEST(ESBuiltins, ErrorsAndGlobals) {
  // parseInt wants the whole text to be an integer and answers undefined otherwise, as for '12px'
  // and 3.7. A leading 0 means octal, so '010' is 8, but the radix argument has no effect and
  // '101' with radix 2 stays 101. undefined is an ordinary global that a script can overwrite.
  const Case Cases[] = {
      {"(new TypeError('bad')).name", "\"TypeError\""},
      {"(new TypeError('bad')).message", "\"bad\""},
      {"(new RangeError()).message", "\"\""},
      {"(new RangeError()).hasOwnProperty('message')", "false"},
      {"Error('x').message", "\"x\""},
      {"(new Error(42)).message", "42"},
      {"Error.prototype.isPrototypeOf(new TypeError())", "true"},
      {"var e = new RangeError(); RangeError.prototype.isPrototypeOf(e) && Error.prototype.isPrototypeOf(e)", "true"},
      {"'' + new SyntaxError('x')", "\"[object Error]\""},
      {"(new Error('x')).hasOwnProperty('lineNumber')", "false"},
      {"eval('1+2')", "3"},
      {"eval(5)", "5"},
      {"eval(new String('2*3'))", "6"},
      {"eval('throw 1')", "undefined"},
      {"eval('1+')", "undefined"},
      {"eval()", "undefined"},
      {"parseInt('42')", "42"},
      {"parseInt('0x1F')", "31"},
      {"parseInt('010')", "8"},
      {"parseInt('12px')", "undefined"},
      {"parseInt('')", "undefined"},
      {"parseInt('101', 2)", "101"},
      {"parseInt(3.7)", "undefined"},
      {"parseFloat('3.5')", "3.5"},
      {"parseFloat('abc')", "undefined"},
      {"isNaN('abc')", "true"},
      {"isNaN('12')", "false"},
      {"isFinite(1/0)", "false"},
      {"undefined = 5; undefined", "5"},
      {"NaN == NaN", "false"},
      {"Infinity", "Infinity"},
  };
  ExpectResults(Cases, std::size(Cases));
}

TEST(ESBuiltins, EngineErrorsCarryTheirPlace) {
  auto Ctx = ScriptRun::NewContext();
  const ES_COMPLETION c = Ctx->Evaluate(QStringLiteral("plug.js"), QStringLiteral("var a = 1;\nvar n = (5).toFixed(30);\n"));
  // The checks below follow c.Value.Obj, so the test has to stop here unless an error object was
  // thrown.
  ASSERT_EQ(c.Kind, ESC_THROW);
  EXPECT_EQ(ScriptRun::Show(*Ctx, c), QStringLiteral("RangeError: fraction digits should 0 through 20"));
  ESValue v;
  // The place of the error is kept in properties of the thrown object itself, looked up by
  // interned name.
  ES_GetRaw(v, c.Value.Obj, ES_Intern(QStringLiteral("fileName")));
  EXPECT_EQ(Ctx->ToText(v), QStringLiteral("plug.js"));
  // Lines count from 1: the call to toFixed stands after the first line end.
  EXPECT_EQ(ScriptRun::LineOf(*Ctx, c), 2);
  ES_GetRaw(v, c.Value.Obj, ES_Intern(QStringLiteral("sourceLine")));
  // The text of the whole line is kept, without its line end.
  EXPECT_EQ(Ctx->ToText(v), QStringLiteral("var n = (5).toFixed(30);"));
  // The error's prototype chain: TypeError.prototype, Error.prototype, Object.prototype.
  const ES_COMPLETION t = Ctx->Evaluate(QStringLiteral("plug.js"), QStringLiteral("\nvar o = {f: Boolean.prototype.valueOf};\no.f()"));
  ASSERT_EQ(t.Kind, ESC_THROW);
  // The leading empty line counts, and the line reported is that of the call o.f(), not the one
  // where the function was stored in o.
  EXPECT_EQ(ScriptRun::LineOf(*Ctx, t), 3);
  EXPECT_EQ(t.Value.Obj->Proto->Proto->Proto, Ctx->ObjectPrototype());
  EXPECT_EQ(ES_ErrorName(Ctx.get(), t.Value), QStringLiteral("TypeError"));
}

TEST(ESBuiltins, LoadRunsAFileInTheSameContext) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Lib = Dir.filePath(QStringLiteral("lib.js"));
  const QString Bad = Dir.filePath(QStringLiteral("bad.js"));
  {
    QFile f(Lib);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("function f(x) { return x * 2; }\nvar loaded = 'ü';\n");
  }
  {
    QFile f(Bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("var ok = 1;\nnull.x;\n");
  }
  auto Ctx = ScriptRun::NewContext();
  // For a file that does not exist load returns false and throws nothing.
  EXPECT_EQ(ScriptRun::Show(*Ctx, Ctx->Evaluate(QString(), QStringLiteral("load('%1/none.js')").arg(Dir.path()))),
            QStringLiteral("false"));
  // Operands run from left to right, so load has already defined f and loaded when they are used;
  // 21 doubled gives 42. The umlaut checks that the file is decoded as UTF-8.
  EXPECT_EQ(ScriptRun::Show(*Ctx, Ctx->Evaluate(QString(), QStringLiteral("load('%1') + ':' + f(21) + loaded").arg(Lib))),
            QStringLiteral("\"true:42ü\""));
  // An error in the loaded file passes through load and ends the calling script before its final
  // 1. The place must name bad.js and its second line, not main.js.
  const ES_COMPLETION c = Ctx->Evaluate(QStringLiteral("main.js"), QStringLiteral("load('%1'); 1").arg(Bad));
  ASSERT_EQ(c.Kind, ESC_THROW);
  ESValue v;
  ES_GetRaw(v, c.Value.Obj, ES_Intern(QStringLiteral("fileName")));
  EXPECT_EQ(Ctx->ToText(v), Bad);
  EXPECT_EQ(ScriptRun::LineOf(*Ctx, c), 2);
}

// A date holds milliseconds counted in Julian days that begin at midnight, not time since 1970:
// 2440588 * 86400000 is 1 January 1970, a Thursday, hence day 4. Local time equals UTC. Arguments
// to the constructor do not set a time, which is why three dates add up to 0 and the other rows go
// through setTime.
TEST(ESBuiltins, Dates) {
  // 37230400 ms past midnight is 10:20:30.400, so setMinutes(5, 6) gives 10:5:6.400 and keeps the
  // milliseconds. Setters do not fill in what is left out: setMonth(1) without a day and
  // setMinutes(5) without seconds give NaN. 31 February is refused too, while 29 February 2024
  // exists. Hours do carry over: 25 becomes 1 o'clock on the 11th.
  const Case Cases[] = {
      {"(new Date()).getTimezoneOffset()", "0"},
      {"var d = new Date(); d.getUTCHours() == d.getHours()", "true"},
      {"(new Date(0)).valueOf() + (new Date(2020, 0, 1)).getTime() + (new Date('x')).valueOf()", "0"},
      {"Date()", "Error: bad signature in builtin call"},
      {"var d = new Date(); d.setTime(2440588 * 86400000); d.getFullYear() + '-' + d.getMonth() + '-' + d.getDate() + ' ' + "
       "d.getDay() + ' ' + d.getHours()",
       "\"1970-0-1 4 0\""},
      {"var d = new Date(); d.setTime(2440588 * 86400000 + 0.5); d.valueOf() - d.getTime()", "0.5"},
      {"var d = new Date(); d.setTime(9e15)", "NaN"},
      {"var d = new Date(); d.setTime(Infinity)", "Infinity"},
      {"var d = new Date(); d.setTime(2460380 * 86400000 + 36000000); d.setDate(15); d.getDate() + ' ' + d.getHours()",
       "\"15 10\""},
      {"var d = new Date(); d.setTime(2460380 * 86400000); d.setMonth(1, 31)", "NaN"},
      {"var d = new Date(); d.setTime(2460380 * 86400000 + 36000000); d.setMonth(1, 29); d.getMonth() + ' ' + d.getDate() + "
       "' ' + d.getHours()",
       "\"1 29 10\""},
      {"var d = new Date(); d.setTime(2460380 * 86400000); d.setMonth(1)", "NaN"},
      {"var d = new Date(); d.setTime(2460380 * 86400000 + 37230400); d.setMinutes(5, 6); d.getHours() + ':' + "
       "d.getMinutes() + ':' + d.getSeconds() + '.' + d.getMilliseconds()",
       "\"10:5:6.400\""},
      {"var d = new Date(); d.setTime(2460380 * 86400000 + 37230400); d.setMinutes(5)", "NaN"},
      {"var d = new Date(); d.setTime(2460380 * 86400000 + 37230400); d.setMilliseconds(999); d.getMilliseconds()", "999"},
      {"var d = new Date(); d.setTime(2460380 * 86400000 + 37230400); d.setHours(25, 0, 0, 0); d.getDate() + ' ' + "
       "d.getHours()",
       "\"11 1\""},
      {"var o = {f: Date.prototype.getTime}; o.f()", "TypeError: Date object required"},
      {"Date.prototype.valueOf()", "NaN"},
      {"Date.prototype.length", "7"},
  };
  ExpectResults(Cases, std::size(Cases));
  // 2024-03-10 is Julian day 2460380.
  EXPECT_EQ(ES_JulianDay(2024, 3, 10), 2460380);
  // The year 2000 is a leap year because 400 divides it. From 1 January 1600, checked next, 400
  // years of 146097 days plus 59 days lead to this date: 2305448 + 146156 = 2451604.
  EXPECT_EQ(ES_JulianDay(2000, 2, 29), 2451604);
  EXPECT_EQ(ES_JulianDay(1600, 1, 1), 2305448);
  int y = 0, m = 0, d = 0;
  ES_CalendarFromJulianDay(2451604, y, m, d);
  // Months count from 1 here, unlike getMonth in scripts, where January is 0.
  EXPECT_EQ(QDate(y, m, d), QDate(2000, 2, 29));
}

TEST(ESBuiltins, IntegerTexts) {
  EXPECT_STREQ(ES_IntToText(0, 10), "0");
  // A sign and the magnitude, unlike toString(16) in scripts, which shows the two's complement.
  EXPECT_STREQ(ES_IntToText(-255, 16), "-ff");
  // The smallest 64-bit value has no positive counterpart, so code that first negates it as a
  // signed number would overflow.
  EXPECT_STREQ(ES_IntToText(std::numeric_limits<I64>::min(), 10), "-9223372036854775808");
  EXPECT_STREQ(ES_UIntToText(255, 2), "11111111");
}

// The cap of 4194304 elements applies to work that visits the whole length. push touches just the
// end, and slice(-3) visits three positions, so both succeed on a length of 4e9; the slice has
// length 0 because no element is present there.
TEST(ESBuiltins, HugeLengthsFailOrStopAndTheProcessLivesOn) {
  // The text rows are sized by doubling. 23 doublings make 8388608 commas, hence 8388609 parts.
  // The replace would turn 2^20 letters into 256 characters each, 2^28 in total against a limit of
  // 2^27. In the last row s reaches exactly 2^27 characters, which is still allowed, and one more
  // letter fails.
  const Case Cases[] = {
      {"var a = []; a.length = 4e9; a.join()",
       "RangeError: Array.prototype.join: length 4000000000 is above the limit of 4194304"},
      {"var a = [2, 1]; a.length = 4e9; a.sort()",
       "RangeError: Array.prototype.sort: length 4000000000 is above the limit of 4194304"},
      {"var a = []; a.length = 4e9; a.reverse()",
       "RangeError: Array.prototype.reverse: length 4000000000 is above the limit of 4194304"},
      {"var a = []; a.length = 4e9; [].concat(a)",
       "RangeError: Array.prototype.concat: length 4000000000 is above the limit of 4194304"},
      {"var a = []; a.length = 4e9; a.slice(0).length",
       "RangeError: Array.prototype.slice: length 4000000000 is above the limit of 4194304"},
      {"var a = []; a.length = 4e9; a.slice(-3).length", "0"},
      {"var a = []; a.length = 4e9; a.push(1)", "4000000001"},
      {"var s = ','; for (var i = 0; i < 23; i++) s += s; s.split(',')",
       "RangeError: String.prototype.split: 8388609 parts are above the limit of 4194304"},
      {"var s = 'a', t = 'x'; for (var i = 0; i < 20; i++) s += s; for (i = 0; i < 8; i++) t += t; s.replace('a', t)",
       "RangeError: String.prototype.replace: text longer than 134217728 characters"},
      {"var s = 'a'; for (var i = 0; i < 26; i++) s += s; s += s; s + 'b'",
       "RangeError: String concatenation: text longer than 134217728 characters"},
  };
  ExpectResults(Cases, std::size(Cases));

  // Below the cap, a false continuation check stops a native loop at once.
  ScriptRun::LimitedContext Ctx;
  ES_SetupContext(&Ctx);
  // Both operands stay under the cap of 4194304: 4000000 elements, and 2^21 commas that split into
  // 2097153 parts. What stops the loops below is therefore the check and not a RangeError. This
  // preparation runs before the interval and the limit are set.
  ASSERT_EQ(Ctx.Evaluate(QString(), QStringLiteral("var a = []; a.length = 4000000; var s = ','; "
                                                   "for (var i = 0; i < 21; i++) s += s;"))
                .Kind,
            ESC_NORMAL);
  // The closing 7 shows whether a script got past the native call: it must not become the result.
  const char* const Stopped[] = {"a.join(); 7", "a.sort(function (x, y) { return 1; }); a.reverse(); 7", "s.split(','); 7"};
  for (const char* Source : Stopped) {
    Ctx.SetCheckInterval(100);
    // The count starts again for each script, otherwise the second one would begin with the checks
    // of the first.
    Ctx.Asked = 0;
    Ctx.Limit = 5;
    const ES_COMPLETION c = Ctx.Evaluate(QString(), QString::fromUtf8(Source));
    // Being stopped is not an error: the evaluation ends normally, so only the missing 7 tells
    // that the script was cut off.
    EXPECT_EQ(c.Kind, ESC_NORMAL) << Source;
    EXPECT_NE(ScriptRun::Show(Ctx, c), QStringLiteral("7")) << Source;
    // Five checks are granted and the sixth is refused. A higher count would mean that a loop, or
    // the reverse after the stopped sort, went on asking after the refusal.
    EXPECT_EQ(Ctx.Asked, 6) << Source;
  }
  Ctx.Limit = 1000000000;
  // The same context has been stopped three times by now; with a limit it will not reach, it must
  // run scripts as before.
  EXPECT_EQ(ScriptRun::Show(Ctx, Ctx.Evaluate(QString(), QStringLiteral("[2, 1].sort().join()"))), QStringLiteral("\"1,2\""));
}

}  // namespace
