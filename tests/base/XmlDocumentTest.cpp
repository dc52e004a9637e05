/*
 * Checks two XML readers: the XML_ functions, which fill a document the caller holds and can read
 * a file in parts, and the MXML_ functions, which return a tree the caller must free. The tests of
 * reading in parts send the same file through the whole parse too, turn both trees into strings
 * and compare these and the logged lines, so the whole parse is the reference. A console object
 * catches the log while a test needs it. The remaining tests state trees, values and refusals
 * directly, and randomly damaged texts look for crashes and differences.
 */
#include <gtest/gtest.h>

#include "FuzzBudget.h"
#include "base/Log.h"
#include "base/MemoryMapReader.h"
#include "base/XmlDocument.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <random>
#include <string>

namespace {

// Collects log lines in order, without their colours. The tests keep it on the stack, so the
// console has to be set back to nullptr before the object goes out of scope.
class CLogCapture : public ILogConsole {
public:
  void PostLogText(const QString& sText, LOG_COLORS) override { Texts << sText; }
  QStringList Texts;
};

void WriteText(const QString& sPath, const QByteArray& Text) {
  QFile f(sPath);
  // A failed ASSERT leaves just this helper; the calling test runs on and has to cope with a
  // missing file. The file is closed, and so written out, when f is destroyed on return.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Text);
}

// Holds "speed" and "Speed" at different depths, so that a search with and without regard to case
// ends at different nodes. It starts with a UTF-8 byte order mark, which the parser has to accept.
const char* const SETTINGS_XML =
    "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
    "<TriloSettings>\n"
    "  <Connection><Interface>SWD</Interface><speed>4000</speed></Connection>\n"
    "  <Target><Core><Speed>0x10</Speed></Core></Target>\n"
    "</TriloSettings>\n";

// The tree below a node as text; the parted document's elements are taken whole.
std::string DumpTree(XML_PARTED_DOCUMENT* pParted, XML_NODE* pNode) {
  // An outline node may stand for a part parsed on its own, so the dump asks for the whole element
  // at every level. Without a parted document the node is used as it is.
  XML_NODE* p = pParted ? XML_GetWholeElement(pParted, pNode) : pNode;
  // A part that cannot be fetched shows up as a difference between the two strings instead of a
  // null access.
  if (!p) return "(lost)";
  // Type, name and value all go into the text, so two trees that differ in a node's kind alone do
  // not compare equal.
  std::string s = std::to_string(p->type()) + "<" + std::string(p->name(), p->name_size()) + "=" +
                  std::string(p->value(), p->value_size());
  for (auto* a = p->first_attribute(); a; a = a->next_attribute()) {
    s += " " + std::string(a->name(), a->name_size()) + "='" + std::string(a->value(), a->value_size()) + "'";
  }
  for (XML_NODE* c = p->first_node(); c; c = c->next_sibling()) s += DumpTree(pParted, c);
  return s + ">";
}

// Parses the text whole and in parts: the trees, the parts used and the lines logged.
struct PARSED_BOTH {
  std::string sWhole, sParted;
  QStringList WholeLog, PartedLog;
  int NumParts = 0;
};
// Both parses read the same path because the log lines contain it. The result holds strings and
// counts, no nodes, since both documents are destroyed on return.
PARSED_BOTH ParseBoth(const QString& sPath, const QByteArray& Text) {
  WriteText(sPath, Text);
  PARSED_BOTH r;
  CLogCapture Capture;
  LOG_SetConsole(&Capture);
  XML_DOCUMENT Whole;
  XML_ParseFile(&Whole, sPath);
  r.sWhole = DumpTree(nullptr, &Whole.Doc);
  r.WholeLog = Capture.Texts;
  // Without this the lines of the whole parse would also appear in the log of the parted one.
  Capture.Texts.clear();
  XML_PARTED_DOCUMENT Parted;
  XML_ParseFileInParts(&Parted, sPath, "peripherals", "peripheral");
  r.sParted = DumpTree(&Parted, &Parted.Outline.Doc);
  r.PartedLog = Capture.Texts;
  r.NumParts = static_cast<int>(Parted.Parts.size());
  // Capture ends with this function, so the log must not keep a pointer to it.
  LOG_SetConsole(nullptr);
  return r;
}

// Hides end tags of a part in a comment, a CDATA section and a processing instruction, and puts
// "/" and ">" in an attribute value. The first holder has three parts, spelled in three ways, and
// an element that is none. The second holder's peripheral is not counted as a part, which is why
// the expected number is 3 and not 4.
const char* const DEVICE_XML =
    "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE device>\n"
    "<device><name>D</name><peripherals>\n"
    "  <peripheral><name>A</name><!-- </peripheral> --><registers><register><name>R&amp;1</name>"
    "<fields><field a=\"x>/y\"><name>F</name></field></fields></register></registers></peripheral>\n"
    "  <Peripheral derivedFrom='A'/>\n"
    "  <PERIPHERAL derivedFrom=\"A\"><name>C</name><description><![CDATA[</PERIPHERAL>]]>text</description>"
    "<?pi </peripheral>?></PERIPHERAL>\n"
    "  <other><name>kept</name></other>\n"
    "</peripherals><Peripherals><peripheral><name>second holder</name></peripheral></Peripherals>"
    "<registers><register><name>not a part</name></register></registers></device>\n";

}  // namespace

// Read in parts, a document gives the tree of the whole parse; where a part (or the
// whole) does not parse, the whole parse's report and empty document.
TEST(XmlDocument, PartedParseGivesTheWholeTree) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("device.svd");
  std::string sDeep;
  // With device, peripherals and peripheral around them, 998 levels make 1001, one more than the
  // 1000 the parser accepts. The part alone would stay below the bound, so its depth in the file
  // has to be counted too.
  for (int i = 0; i < 998; i++) sDeep += "<a>";
  for (int i = 0; i < 998; i++) sDeep += "</a>";
  const struct {
    const char* sName;
    QByteArray Text;
    int NumParts;  // -1: not parsed
  } aCases[] = {
      {"markup that hides tag ends", DEVICE_XML, 3},
      {"a part's end tag does not match", QByteArray(DEVICE_XML).replace("</fields></register>", "</fields></reg>"),
       -1},
      {"a bad entity in a part", QByteArray(DEVICE_XML).replace("R&amp;1", "R&#xFFFFFFF;1"), -1},
      {"a bad entity in a plain part", "<device><peripherals><peripheral><name>R&#xFFFFFFF;1</name></peripheral></peripherals></device>", -1},
      {"an unended entity in an attribute", "<device><peripherals><peripheral a='&#65'><name>R</name></peripheral></peripherals></device>", -1},
      {"attributes and entities that parse", "<device><peripherals><peripheral a = 'x>' b=\"&#65;\"><n/>&amp;&#x42;</peripheral></peripherals></device>", 1},
      {"a blank in an end tag", "<device><peripherals><peripheral><n>x</n ></peripheral ></peripherals></device>", 1},
      {"a tag without a name", "<device><peripherals><peripheral><n>a < b</n></peripheral></peripherals></device>", -1},
      {"an attribute without a value", "<device><peripherals><peripheral><n a='1' b>x</n></peripheral></peripherals></device>", -1},
      {"an end tag with more than its name", "<device><peripherals><peripheral><n>x</n x></peripheral></peripherals></device>", -1},
      {"an unended declaration in a part", "<device><peripherals><peripheral><!DOCTYPE x [></peripheral></peripherals></device>", -1},
      {"a slash inside an empty tag", "<device><peripherals><peripheral><n / ></peripheral></peripherals></device>", -1},
      {"nested too deeply through a part",
       QByteArray("<device><peripherals><peripheral>") + sDeep.c_str() + "</peripheral></peripherals></device>", -1},
      {"unclosed part", "<device><peripherals><peripheral><name>A</name></peripherals></device>", -1},
      {"no peripherals", "<cpu><groups><group><name>G</name></group></groups></cpu>", 0},
  };
  for (const auto& c : aCases) {
    const PARSED_BOTH r = ParseBoth(sPath, c.Text);
    EXPECT_EQ(r.sParted, r.sWhole) << c.sName;
    EXPECT_EQ(r.PartedLog, r.WholeLog) << c.sName;
    // A parse that succeeds logs nothing, so an empty log stands for "parsed".
    EXPECT_EQ(r.WholeLog.isEmpty(), c.NumParts >= 0) << c.sName;
    // After a failed parse the number of parts is not checked, just the tree and the report.
    if (c.NumParts >= 0) {
      EXPECT_EQ(r.NumParts, c.NumParts) << c.sName;
    }
  }
}

// Damaged copies of a document give the same tree and report in parts as whole: the
// parts taken without a trial parse must be exactly those the parser takes.
TEST(XmlDocument, MutatedDocumentsGiveTheWholeTreeInParts) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("device.svd");
  // Adds parts with attributes, entities, empty elements and blanks inside tags, so that the
  // random changes also strike these forms.
  const QByteArray Base = QByteArray(DEVICE_XML).replace(
      "<other>",
      "<peripheral a = 'v' b=\"w\"><f x='1'/>&amp; &lt;</peripheral>\n"
      "<peripheral><name>P&amp;1</name><registers><register><name>R</name><fields><field><name>F</name>"
      "<bitRange>[3:0]</bitRange></field></fields></register></registers></peripheral>\n"
      "<peripheral derivedFrom='A'><x/><y  z=\"1\" /><n>a&gt;b</n ></peripheral>\n<other>");
  // The fixed seed gives the same sequence of changes on every run; the budget decides how far it
  // gets.
  std::mt19937 Rng(45);
  // Mostly characters with a meaning in markup, so that a single change is likely to alter the
  // structure and not just some text.
  const QByteArray Alphabet("<>/='\"&#;!?- \tx1");
  CFuzzBudget Budget(1500, 400);
  int NumParsed = 0;
  while (Budget.Next()) {
    QByteArray Text = Base;
    for (int i = 1 + static_cast<int>(Rng() % 3); i > 0; i--) {
      const auto Pos = static_cast<qsizetype>(Rng() % static_cast<size_t>(Text.size()));
      const char c = Alphabet[static_cast<qsizetype>(Rng() % static_cast<size_t>(Alphabet.size()))];
      // Overwrites or inserts but does not delete, so the text cannot become empty and the
      // remainder by its size above stays defined.
      if (Rng() % 2) {
        Text[Pos] = c;
      } else {
        Text.insert(Pos, c);
      }
    }
    const PARSED_BOTH r = ParseBoth(sPath, Text);
    // Stops at the first difference and prints the damaged text, which is enough to repeat the
    // case.
    ASSERT_EQ(r.sParted, r.sWhole) << Text.toStdString();
    ASSERT_EQ(r.PartedLog, r.WholeLog) << Text.toStdString();
    NumParsed += r.WholeLog.isEmpty() ? 1 : 0;
  }
  EXPECT_GT(NumParsed, 0);  // some copies still parse, so their parts were compared
}

// A file of many megabytes (read into memory of its own) parts as a small one does.
TEST(XmlDocument, LargeFileIsReadWholeInParts) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("large.svd");
  constexpr int NUM_PARTS = 3000;
  // 3000 parts with 3000 filler bytes each give over 9,000,000 bytes, past the 8,388,608 asserted
  // below.
  const QByteArray Filler(3000, 'x');
  QByteArray Text = "<device><peripherals>";
  for (int i = 0; i < NUM_PARTS; i++) {
    Text += "<peripheral><name>P" + QByteArray::number(i) + "</name><d>" + Filler + "</d></peripheral>\n";
  }
  Text += "</peripherals></device>";
  ASSERT_GT(Text.size(), 8 << 20);
  WriteText(sPath, Text);
  XML_PARTED_DOCUMENT Parted;
  XML_ParseFileInParts(&Parted, sPath, "peripherals", "peripheral");
  EXPECT_EQ(Parted.Text.size(), Text.size());
  ASSERT_EQ(Parted.Parts.size(), static_cast<size_t>(NUM_PARTS));
  XML_NODE* pPeriphs = XML_FindChild(&Parted.Outline.Doc, "peripherals", true);
  ASSERT_NE(pPeriphs, nullptr);
  int i = 0;
  // The outline has one node for each part. The line break between two parts makes no node, or the
  // count would pass 3000. Just the first and the last part are opened, which shows that the parts
  // are matched to their nodes in order.
  for (XML_NODE* p = pPeriphs->first_node(); p; p = p->next_sibling(), i++) {
    if (i == 0 || i == NUM_PARTS - 1) {
      XML_NODE* pName = XML_FindChild(XML_GetWholeElement(&Parted, p), "name", true);
      ASSERT_NE(pName, nullptr);
      EXPECT_EQ(std::string(pName->value()), "P" + std::to_string(i));
    }
  }
  EXPECT_EQ(i, NUM_PARTS);
}

TEST(XmlDocument, FindChildSearchesDepthFirst) {
  XML_DOCUMENT Doc;
  XML_ParseBuffer(&Doc, SETTINGS_XML, std::strlen(SETTINGS_XML));
  XML_NODE* pRoot = XML_FindChild(&Doc.Doc, "TriloSettings", true);
  ASSERT_NE(pRoot, nullptr);
  // Connection and Target; the line breaks between them are not counted as children.
  EXPECT_EQ(XML_CountChildren(pRoot), 2);
  EXPECT_EQ(XML_CountChildren(nullptr), 0);
  // "Speed" with regard to case: the grandchild of Target; without: "speed" comes first.
  XML_NODE* pSpeed = XML_FindChild(pRoot, "Speed", true);
  ASSERT_NE(pSpeed, nullptr);
  // The fallback 99 differs from both speeds in the text, so a value that failed to convert cannot
  // pass for one of them.
  EXPECT_EQ(XML_GetValueU64(pSpeed, 99), 16u);
  XML_NODE* pAny = XML_FindChild(pRoot, "Speed", false);
  ASSERT_NE(pAny, nullptr);
  EXPECT_EQ(XML_GetValueU64(pAny, 99), 4000u);
  EXPECT_EQ(XML_FindChild(pRoot, "Missing", false), nullptr);
  EXPECT_EQ(XML_FindChild(nullptr, "Speed", false), nullptr);
  // A null name matches any element, so this finds the first child. Later tests use the same call
  // to show that a document is empty.
  ASSERT_NE(XML_FindChild(pRoot, nullptr, true), nullptr);
  EXPECT_STREQ(XML_FindChild(pRoot, nullptr, true)->name(), "Connection");
  XML_FreeDocument(&Doc);
  // A freed document can still be searched; it is simply empty.
  EXPECT_EQ(XML_FindChild(&Doc.Doc, "TriloSettings", true), nullptr);
}

TEST(XmlDocument, ValuesAsNumbers) {
  XML_DOCUMENT Doc;
  struct CASE {
    const char* sValue;
    U64 Expected;
  };
  // The prefix selects the base, so "010" is octal 8 here, while UTIL_ParseInt reads it as 10.
  // Trailing characters, an empty text, a sign, a leading blank and a value beyond 64 bits give
  // the fallback 7.
  const CASE aCases[] = {{"0x10", 16},     {"16", 16},       {"010", 8}, {"12ab", 7}, {"", 7}, {"-1", 7},
                         {" 5", 7},        {"0xFFFFFFFFFFFFFFFF", ~0ull}, {"0x1FFFFFFFFFFFFFFFF", 7}};
  for (const CASE& c : aCases) {
    XML_NODE* p = XML_CreateNode(&Doc, "v", c.sValue);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(XML_GetValueU64(p, 7), c.Expected) << c.sValue;
  }
  EXPECT_EQ(XML_GetValueU64(nullptr, 3), 3u);
  EXPECT_EQ(XML_CreateNode(&Doc, nullptr, "x"), nullptr);
}

TEST(XmlDocument, CreatedNodesPrint) {
  XML_DOCUMENT Doc;
  std::string sName = "Speed";
  XML_NODE* pRoot = XML_CreateNode(&Doc, "Settings", nullptr);
  XML_NODE* pChild = XML_CreateNode(&Doc, sName.c_str(), "4000");
  sName = "Other";  // the node keeps its own copy
  // Creating a node does not place it in the tree; it has to be appended, and the root to the
  // document, before it is printed.
  pRoot->append_node(pChild);
  Doc.Doc.append_node(pRoot);
  const std::string sText = XML_Print(&Doc);
  EXPECT_NE(sText.find("<Speed>4000</Speed>"), std::string::npos) << sText;
  // Parsing the printed text again shows that the output is valid for the library's own reader,
  // not just that it contains the element.
  XML_DOCUMENT Back;
  XML_ParseBuffer(&Back, sText.data(), sText.size());
  EXPECT_EQ(XML_GetValueU64(XML_FindChild(&Back.Doc, "Speed", true), 0), 4000u);
}

TEST(XmlDocument, ParseErrorIsLoggedAndLeavesEmptyDocument) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("bad.xml");
  WriteText(sPath, "<a><b></c></a>");
  CLogCapture Capture;
  LOG_SetConsole(&Capture);
  XML_DOCUMENT Doc;
  XML_ParseFile(&Doc, sPath);
  const QString sMissing = Dir.filePath("missing.xml");
  XML_ParseFile(&Doc, sMissing);  // empty, no log line
  XML_ParseBuffer(&Doc, "<a>", 3);  // empty, no log line
  LOG_SetConsole(nullptr);
  // Three failed parses but one line: a missing file and an unclosed element in a buffer are
  // silent, the broken file is reported with its path.
  ASSERT_EQ(Capture.Texts.size(), 1);
  EXPECT_TRUE(Capture.Texts[0].startsWith("Error parsing xml document " + sPath + ": ")) << Capture.Texts[0].toStdString();
  // Counted from 0, position 9 is the ">" of "</c>", where the name turns out not to match "<b>".
  EXPECT_TRUE(Capture.Texts[0].endsWith(" at position 9")) << Capture.Texts[0].toStdString();
  EXPECT_EQ(XML_FindChild(&Doc.Doc, nullptr, true), nullptr);
  EXPECT_EQ(XML_FindChild(&Doc.Doc, "a", true), nullptr);

  // Deep nesting is refused before the recursive parser sees it.
  std::string sDeep;
  for (int i = 0; i < 100000; i++) sDeep += "<a>";
  XML_ParseBuffer(&Doc, sDeep.data(), sDeep.size());
  EXPECT_EQ(XML_FindChild(&Doc.Doc, nullptr, true), nullptr);
}

// The nesting bound counts real markup only: tag ends inside text, comments,
// CDATA and attribute values neither hide deep nesting nor count as nesting.
TEST(XmlDocument, NestingBoundCountsOnlyRealTags) {
  // The text between goes in after every start tag, so each of the n levels contains it.
  auto Nested = [](int n, const std::string& sBetween) {
    std::string s;
    for (int i = 0; i < n; i++) s += "<a>" + sBetween;
    for (int i = 0; i < n; i++) s += "</a>";
    return s;
  };
  // Contains tags in a comment, CDATA, a processing instruction and attribute values, and a bare
  // ">" in text. The empty element f inside level 1000 does not count as level 1001, since that
  // case is accepted.
  const std::string sHidden = "<!-- <b> <c x='1'> --><![CDATA[<d>]]><?pi <e>?><f v=\"<g>\" w='>'/>x > y";
  std::string sSlashesInText = "<r>";
  // A counter that took each "/>" in the text for the end of an element would start 60,000 too low
  // and let the 60,000 real levels through.
  for (int i = 0; i < 60000; i++) sSlashesInText += "/>";
  sSlashesInText += Nested(60000, "") + "</r>";
  struct CASE {
    const char* sName;
    std::string sText;
    bool IsAccepted;
  };
  const CASE aCases[] = {
      {"at the bound, markup between", Nested(1000, sHidden), true},
      {"one past the bound", Nested(1001, ""), false},
      {"60,000 tag ends in text before 60,000 levels", sSlashesInText, false},
  };
  for (const CASE& c : aCases) {
    XML_DOCUMENT Doc;
    XML_ParseBuffer(&Doc, c.sText.data(), c.sText.size());
    // The search goes through all depths, so it finds "a" below "r" as well; a null result means
    // that the document was refused.
    EXPECT_EQ(XML_FindChild(&Doc.Doc, "a", true) != nullptr, c.IsAccepted) << c.sName;
  }
  // The kept input: tag ends in text, comments, CDATA and values, then 1,001 levels.
  CLogCapture Capture;
  LOG_SetConsole(&Capture);
  XML_DOCUMENT Doc;
  XML_ParseFile(&Doc, TestSupport::DataDir() + "/xml/tag-ends-hide-nesting.xml");
  LOG_SetConsole(nullptr);
  EXPECT_EQ(XML_FindChild(&Doc.Doc, "a", true), nullptr);
  ASSERT_EQ(Capture.Texts.size(), 1);
  EXPECT_TRUE(Capture.Texts[0].contains("elements nested too deeply")) << Capture.Texts[0].toStdString();
}

TEST(MemoryMapReader, ReadsSegmentsWithComments) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("map.xml");
  // Longer than the reader keeps for an attribute value, so that the cut to 127 characters shows
  // below.
  std::string sLong(200, 'x');
  WriteText(sPath, QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE map>\n<!-- flash and RAM -->\n<MemoryMap>\n"
                              "  <MemorySegment name=\"FLASH\" start=\"0x00000000\" size=\"0x40000\" access=\"ReadOnly\"/>\n"
                              "  <!-- a comment between elements -->\n"
                              "  <MemorySegment Name=\"") +
                       QByteArray::fromStdString(sLong) +
                       "\" start=\"0x20000000\" size=\"65536\" access=\"Read/Write\" />\n"
                       "  <Group><MemorySegment start=\"1\"/></Group>\n"
                       "  <Empty></Empty>\n"
                       "</MemoryMap>\n");
  MXML_DOCUMENT* pDoc = MXML_ReadFile(sPath.toLocal8Bit().constData());
  ASSERT_NE(pDoc, nullptr);
  ASSERT_NE(pDoc->pRoot, nullptr);
  EXPECT_STREQ(pDoc->pRoot->acName, "MemoryMap");
  // The comments before the root and between its elements make no nodes, so the two segments are
  // direct neighbours in the list.
  const MXML_NODE* pSeg = pDoc->pRoot->pFirstChild;
  ASSERT_NE(pSeg, nullptr);
  // Attribute names are found without regard to case: "START" finds start here, and "name" finds
  // Name in the second segment.
  EXPECT_STREQ(MXML_GetAttribute(pSeg, "START"), "0x00000000");
  EXPECT_STREQ(MXML_GetAttribute(pSeg, "access"), "ReadOnly");
  EXPECT_EQ(MXML_GetAttribute(pSeg, "missing"), nullptr);
  pSeg = pSeg->pNext;
  ASSERT_NE(pSeg, nullptr);
  EXPECT_EQ(std::strlen(MXML_GetAttribute(pSeg, "name")), 127u);  // cut
  EXPECT_STREQ(MXML_GetAttribute(pSeg, "size"), "65536");
  const MXML_NODE* pGroup = pSeg->pNext;
  ASSERT_NE(pGroup, nullptr);
  ASSERT_NE(pGroup->pFirstChild, nullptr);
  EXPECT_EQ(pGroup->pFirstChild->pParent, pGroup);
  ASSERT_NE(pGroup->pNext, nullptr);
  // An element with a separate end tag and nothing inside is closed properly and stays a sibling
  // of Group, not its child.
  EXPECT_STREQ(pGroup->pNext->acName, "Empty");
  EXPECT_EQ(pGroup->pNext->pNext, nullptr);
  // The text has ten lines, each ended by a line break; those of the declaration and the comments
  // count too.
  EXPECT_EQ(pDoc->NumLines, 10);
  MXML_FreeDocument(pDoc);
}

TEST(MemoryMapReader, MalformedTextsGiveNoTree) {
  struct CASE {
    const char* sText;
    bool HasTree;
  };
  const CASE aCases[] = {
      {"<a><b/></c>", false},                 // end tag of another element
      {"text", false},                        // not an element
      {"<a x=\"1\"", false},                  // no ">"
      {"<a x=\"unterminated/>", false},       // no closing quote
      {"< >", false},                         // empty name
      {"<a =\"1\"/>", false},                 // attribute without name
      {"<a y=\"2\" x/>", true},               // a name without "=" drops the attributes
      {"<a x y=\"2\"/>", false},              // ... and parsing goes on at the next name
      {"<a x=1/>", true},                     // a value without quotes is empty
      {"<!-- only a comment", true},          // the tree built so far: none
  };
  for (const CASE& c : aCases) {
    MXML_DOCUMENT* pDoc = MXML_ReadText(c.sText, (U32)std::strlen(c.sText));
    // Even a text that is refused returns a document, with a null root, so every row has one to
    // free.
    ASSERT_NE(pDoc, nullptr) << c.sText;
    // The row with the unended comment is marked true because reading it is no error, but no
    // element came before it, so its root is expected to be null.
    EXPECT_EQ(pDoc->pRoot != nullptr, c.HasTree && std::strncmp(c.sText, "<!--", 4) != 0) << c.sText;
    if (pDoc->pRoot && std::strcmp(c.sText, "<a y=\"2\" x/>") == 0) {
      EXPECT_EQ(pDoc->pRoot->pAttrs, nullptr);
    }
    MXML_FreeDocument(pDoc);
  }
  // A file that is missing or empty gives no document at all, unlike a malformed text.
  EXPECT_EQ(MXML_ReadFile("/nonexistent/map.xml"), nullptr);
  QTemporaryDir Dir;
  const QString sEmpty = Dir.filePath("empty.xml");
  WriteText(sEmpty, "");
  EXPECT_EQ(MXML_ReadFile(sEmpty.toLocal8Bit().constData()), nullptr);

  // Deep nesting is freed without recursion.
  std::string sDeep;
  for (int i = 0; i < 200000; i++) sDeep += "<a>";
  MXML_DOCUMENT* pDoc = MXML_ReadText(sDeep.data(), (U32)sDeep.size());
  ASSERT_NE(pDoc, nullptr);
  // The tags are not closed, yet the tree built so far is kept; the XML_ reader refuses such a
  // text.
  EXPECT_NE(pDoc->pRoot, nullptr);
  MXML_FreeDocument(pDoc);
}

// Randomised robustness test of both readers over mutated valid documents;
// inputs that once found faults are kept under tests/data/xml.
TEST(XmlFuzz, MutatedDocumentsParseOrFailCleanly) {
  const std::string aSeeds[] = {
      SETTINGS_XML,
      "<MemoryMap><MemorySegment name=\"FLASH\" start=\"0x0\" size=\"0x40000\" access=\"ReadOnly\"/>"
      "<!-- c --><MemorySegment name=\"RAM\" start=\"0x20000000\" size=\"0x10000\" access=\"Read/Write\"/></MemoryMap>",
      "<a b='1'><![CDATA[x<y]]><c>&amp;&#x41;</c><?pi x?><d/></a>",
  };
  std::mt19937 Rng(77);
  const char acAlphabet[] = "<>/=\"'!-?&;[] \nabAB0x";
  CFuzzBudget Budget(1000, 200000);
  while (Budget.Next()) {
    std::string s = aSeeds[Rng() % 3];
    // Makes one to four changes. Erasing can empty the string, and the check ends the loop before
    // the remainder by a size of 0 would be taken.
    for (int n = 1 + (int)(Rng() % 4); n > 0 && !s.empty(); n--) {
      const size_t At = Rng() % s.size();
      switch (Rng() % 3) {
        // The size less one leaves the terminating zero out of the choice.
        case 0: s[At] = acAlphabet[Rng() % (sizeof(acAlphabet) - 1)]; break;
        case 1: s.erase(At, 1 + Rng() % 8); break;
        default: s.insert(At, 1, acAlphabet[Rng() % (sizeof(acAlphabet) - 1)]); break;
      }
    }
    XML_DOCUMENT Doc;
    XML_ParseBuffer(&Doc, s.data(), s.size());
    // Walks the resulting tree, so a damaged link would show even where the parse itself returned
    // normally.
    XML_FindChild(&Doc.Doc, "Speed", false);
    // The outcome is not checked, as a damaged text may be valid or not; both readers just have to
    // return, and the tree has to be freeable.
    MXML_FreeDocument(MXML_ReadText(s.data(), (U32)s.size()));
  }
  // Guards against a budget used up so early that hardly any text was tried.
  EXPECT_GT(Budget.Runs(), 100);

  // Mutated device files read in parts give the whole parse's tree and report.
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("mutated.svd");
  CFuzzBudget PartedBudget(300, 100000);
  // The generator runs on from the first loop, so these texts also depend on how many runs that
  // loop made.
  while (PartedBudget.Next()) {
    std::string s = DEVICE_XML;
    for (int n = 1 + (int)(Rng() % 3); n > 0 && !s.empty(); n--) {
      const size_t At = Rng() % s.size();
      switch (Rng() % 3) {
        case 0: s[At] = acAlphabet[Rng() % (sizeof(acAlphabet) - 1)]; break;
        case 1: s.erase(At, 1 + Rng() % 8); break;
        default: s.insert(At, 1, acAlphabet[Rng() % (sizeof(acAlphabet) - 1)]); break;
      }
    }
    const PARSED_BOTH r = ParseBoth(sPath, QByteArray::fromStdString(s));
    ASSERT_EQ(r.sParted, r.sWhole) << s;
    ASSERT_EQ(r.PartedLog, r.WholeLog) << s;
  }

  const QDir Fixtures(TestSupport::DataDir() + "/xml");
  // Every stored text goes through both readers again; as above, the check is that they return.
  for (const QString& Name : Fixtures.entryList({"*.xml"}, QDir::Files)) {
    QFile f(Fixtures.filePath(Name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray Text = f.readAll();
    XML_DOCUMENT Doc;
    XML_ParseBuffer(&Doc, Text.constData(), (size_t)Text.size());
    MXML_FreeDocument(MXML_ReadText(Text.constData(), (U32)Text.size()));
  }
}
