// The table model base with a counting fake model: item keys (also in a model whose
// indexes carry no identifier), item flags, edit texts, the attribute tables and the
// change levels that the window tracks.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "TableFixture.h"
#include "base/TextUtils.h"
#include "gui/Theme.h"

using namespace TableTest;

namespace {

// A plain table whose indexes all carry the internal identifier 0.
class CPlainModel : public CTableModel {
public:
  // Neither index() nor parent() is overridden here, so the rows get the base model's indexes; the
  // keys test relies on those all carrying identifier 0.
  explicit CPlainModel(CModelViewWindow* pWindow) : CTableModel(pWindow) {}
  // A valid parent has 0 rows, which keeps the table flat: no row can have children.
  int rowCount(const QModelIndex& p = QModelIndex()) const override { return p.isValid() ? 0 : Names.size(); }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 2; }
  QVariant data(const QModelIndex& i, int Role) const override {
    // Roles other than the display text go to the base class, which also stores them: a read state
    // or format set with setData() comes back through this call.
    if (Role == Qt::DisplayRole && i.isValid()) return i.column() == 0 ? Names[i.row()] : QString("v");
    return CTableModel::data(i, Role);
  }
  // Row is the place the new name takes, from 0 to the current count. The list may change only
  // between the begin and end calls, because views and persistent indexes learn of the shift from
  // them.
  void Insert(int Row, const QString& sName) {
    beginInsertRows(QModelIndex(), Row, Row);
    Names.insert(Row, sName);
    endInsertRows();
  }
  // Row must name an existing row, as it is used for the announced range and the list alike.
  void Remove(int Row) {
    beginRemoveRows(QModelIndex(), Row, Row);
    Names.removeAt(Row);
    endRemoveRows();
  }
  // Public so that a test can swap the whole list. No signal goes out then, so ResetModel() has to
  // follow.
  QStringList Names{"a", "b", "c"};
};

class TableModelTest : public Fixture {};

// A top-level key is the bare hash of the row's name, so three rows "x" share one key until the
// window asks for them to be told apart.
TEST_F(TableModelTest, KeysFollowPlaceAndNameAndCountSameNamesOnRequest) {
  Show();
  Window->Model->Reset([](NODE& r) {
    r.Add("x")->Add("child");
    r.Add("x");
    r.Add("x");
  });
  CFakeModel* m = Window->Model;
  // These indexes hold raw NODE pointers. They stay usable below because ResetModel() leaves the
  // tree alone, whereas Reset() of the fake model would free the nodes.
  const QModelIndex x0 = m->index(0, 0), x1 = m->index(1, 0), x2 = m->index(2, 0);
  const U32 h = UTIL_HashString("x");
  EXPECT_EQ(m->GetItemPathHash(x0), h);
  EXPECT_EQ(m->GetItemPathHash(x1), h);
  EXPECT_EQ(m->GetItemPathHash(m->index(1, 2)), h) << "all cells of a row share the key";
  EXPECT_EQ(m->GetItemPathHash(QModelIndex()), 0u);
  const QModelIndex Child = m->index(0, 0, x0);
  // A nested key starts at 23 and adds 31 times the name hash of each level, weighted 1 for the
  // item itself and 2 for its parent. The sum is unsigned and may wrap.
  EXPECT_EQ(m->GetItemPathHash(Child), 23u + 1u * UTIL_HashString("child") * 31u + 2u * h * 31u);

  // With this flag, rows of equal name count up from the first: h, h + 1, h + 2. Keys were already
  // asked for above, so the model is reset before they are read again.
  Window->SetFlag(WF_IDENTIFY_BY_PREVIOUS_ROW, true);
  m->ResetModel();
  EXPECT_EQ(m->GetItemPathHash(x0), h);
  EXPECT_EQ(m->GetItemPathHash(x1), h + 1);
  EXPECT_EQ(m->GetItemPathHash(x2), h + 2);
}

TEST_F(TableModelTest, RowsWithoutIdentifierKeepTheirOwnKeysAndAttributes) {
  Show();
  auto* m = new CPlainModel(Window);
  // Window->Model still points to the fake model after this, so the test works through m alone.
  Window->SetDataModel(m, nullptr);
  // The premise of the test: if the identifiers differed between rows, mixed-up keys could not
  // show here.
  ASSERT_EQ(m->index(0, 0).internalId(), 0u);
  ASSERT_EQ(m->index(2, 0).internalId(), 0u);
  // The first key computed must not become every row's key.
  EXPECT_EQ(m->GetItemPathHash(m->index(0, 0)), UTIL_HashString("a"));
  EXPECT_EQ(m->GetItemPathHash(m->index(1, 0)), UTIL_HashString("b"));
  EXPECT_EQ(m->GetItemPathHash(m->index(2, 1)), UTIL_HashString("c"));
  m->setData(m->index(0, 0), 1, ITEM_ROLE_READ_STATE);
  m->setData(m->index(1, 0), 16, ITEM_ROLE_DISPLAY_FORMAT);
  EXPECT_EQ(m->data(m->index(0, 0), ITEM_ROLE_READ_STATE).toInt(), 1);
  // Rows 0 and 1 each got one attribute. Row 1 must not show the read state of row 0, nor row 2
  // the format of row 1, although all three share identifier 0.
  EXPECT_FALSE(m->data(m->index(1, 0), ITEM_ROLE_READ_STATE).isValid());
  EXPECT_FALSE(m->data(m->index(2, 0), ITEM_ROLE_DISPLAY_FORMAT).isValid());
  // After a rebuild with other names the rows are keyed afresh.
  m->Names = {"c", "a", "b"};
  // The read state was set on "a" in row 0. The new order is c, a, b, so the lookup by key has to
  // find it in row 1.
  m->ResetModel();
  EXPECT_EQ(m->data(m->index(1, 0), ITEM_ROLE_READ_STATE).toInt(), 1) << "a moved to row 1";
}

// Formats and read states stay with their items when rows come and go above them.
TEST_F(TableModelTest, AttributesFollowTheItemWhenRowsAreInsertedOrRemoved) {
  Show();
  auto* m = new CPlainModel(Window);
  Window->SetDataModel(m, nullptr);
  m->setData(m->index(0, 0), 1, ITEM_ROLE_READ_STATE);       // a
  m->setData(m->index(1, 1), 16, ITEM_ROLE_DISPLAY_FORMAT);  // b
  // Both helpers build a new index per call, since an index made before an insert or removal would
  // still name the old row.
  auto Format = [m](int Row) { return m->data(m->index(Row, 1), ITEM_ROLE_DISPLAY_FORMAT); };
  auto ReadState = [m](int Row) { return m->data(m->index(Row, 0), ITEM_ROLE_READ_STATE); };
  // The insert at 0 moves a from row 0 to 1 and b from row 1 to 2. Their attributes must move
  // along, and the new row starts with none.
  m->Insert(0, "new");  // new a b c
  EXPECT_FALSE(ReadState(0).isValid());
  EXPECT_EQ(ReadState(1).toInt(), 1);
  EXPECT_FALSE(Format(1).isValid());
  EXPECT_EQ(Format(2).toInt(), 16);
  // Row 1 is "a", so its read state goes with it. Row 1 is then "b", which brings its format 16
  // and must not take over what "a" had.
  m->Remove(1);  // new b c
  EXPECT_FALSE(ReadState(1).isValid());
  EXPECT_EQ(Format(1).toInt(), 16);
  EXPECT_FALSE(Format(2).isValid());
}

// Every cell of a nested row answers for that row, never for the top-level row of the
// same number.
TEST_F(TableModelTest, CellsOfANestedRowShareItsKey) {
  Show();
  CFakeModel* m = Window->Model;
  // Both rows have number 0 in their parent, so a lookup that went by row number alone would
  // confuse them.
  m->Reset([](NODE& r) { r.Add("top", 1)->Add("member", 2); });
  const QModelIndex Top = m->index(0, 0), Member = m->index(0, 0, Top), MemberValue = m->index(0, 1, Top);
  EXPECT_EQ(MemberValue.siblingAtColumn(0), Member);
  EXPECT_EQ(m->GetItemPathHash(MemberValue), m->GetItemPathHash(Member));
  m->setData(MemberValue, 16, ITEM_ROLE_DISPLAY_FORMAT);
  EXPECT_EQ(m->data(MemberValue, ITEM_ROLE_DISPLAY_FORMAT).toInt(), 16);
  EXPECT_FALSE(m->data(m->index(0, 1), ITEM_ROLE_DISPLAY_FORMAT).isValid()) << "not on the top-level item";
}

TEST_F(TableModelTest, FlagsFollowTheWindowsLiveStateAndEditableColumns) {
  Show();
  Window->Model->Reset([](NODE& r) {
    r.Add("a", 1);
    r.Add("new");
  });
  CFakeModel* m = Window->Model;
  Window->SetColumnEditable(1, true);
  Window->SetActive(true);
  // In Qt's item flags 0x20 is enabled and 0x02 is editable, so 0x22 in column 1 comes from
  // SetColumnEditable().
  EXPECT_EQ(int(m->flags(m->index(0, 0))), 0x20);
  EXPECT_EQ(int(m->flags(m->index(0, 1))), 0x22);
  // The window's flag is enough: the fake model's own NewItemRow stays false. Row 1 is the last
  // row, and its column 0 turns editable although only column 1 was made so.
  Window->SetFlag(WF_NEW_ITEM_ROW, true);
  EXPECT_EQ(int(m->flags(m->index(1, 0))), 0x22) << "the new-item row is editable in every column";
  Window->SetActive(false);
  Window->SetFlag(WF_LIVE_ACCESS, false);
  // Column 1 is still marked editable, yet the 0x02 bit is gone once the window is inactive and
  // has no live access. The enabled bit stays, and the cell reports itself dimmed.
  EXPECT_EQ(int(m->flags(m->index(0, 1))), 0x428);
  EXPECT_EQ(m->data(m->index(0, 1), ITEM_ROLE_DIMMED).toInt(), 1);
  EXPECT_EQ(int(m->flags(QModelIndex())), 0x20);
}

// Only a character in quotes and parentheses after the number is cut: "65 ('A')" gives "65", while
// "f(x)" stays whole. A text that is quoted from end to end gives an empty edit text.
TEST_F(TableModelTest, EditTextDropsTheCharacterPartAndQuotedValues) {
  Show();
  const struct {
    const char* sDisplay;
    const char* sEdit;
  } aCases[] = {{"65 ('A')", "65"}, {"'A'", ""}, {"\"abc\"", ""}, {"0x1F", "0x1F"}, {"f(x)", "f(x)"}};
  for (const auto& c : aCases) {
    Window->Model->Reset([&](NODE& r) { r.Add(c.sDisplay); });
    EXPECT_EQ(Window->Model->GetEditText(Window->Model->index(0, 0)), QString(c.sEdit)) << c.sDisplay;
  }
}

TEST_F(TableModelTest, AttributeTablesInheritClearAndSurviveRebuilds) {
  Show();
  CFakeModel* m = Window->Model;
  // Used twice, so that the rebuilt tree has the same names in the same places and thus the same
  // keys.
  auto Fill = [](NODE& r) { r.Add("top")->Add("mid")->Add("leaf"); };
  m->Reset(Fill);
  const QModelIndex Top = m->index(0, 0), Mid = m->index(0, 0, Top), Leaf = m->index(0, 0, Mid);
  m->setData(Top, 5, ITEM_ROLE_REFRESH_RATE);
  m->setData(Top, "zoneA", ITEM_ROLE_MEM_ZONE);
  // Leaf has no rate of its own, so the lookup climbs through mid to top. Once mid gets 2, the
  // nearest ancestor wins and leaf reads 2 instead of 5.
  EXPECT_EQ(m->data(Leaf, ITEM_ROLE_REFRESH_RATE).toInt(), 5);
  EXPECT_EQ(m->data(Leaf, ITEM_ROLE_MEM_ZONE).toString(), "zoneA");
  m->setData(Mid, 2, ITEM_ROLE_REFRESH_RATE);
  EXPECT_EQ(m->data(Leaf, ITEM_ROLE_REFRESH_RATE).toInt(), 2);

  EXPECT_FALSE(m->setData(Leaf, 1, ITEM_ROLE_READ_STATE)) << "stored, and no change reported";
  m->ClearCaches(ITEM_ROLE_READ_STATE);  // code 49 names no table
  EXPECT_EQ(m->data(Leaf, ITEM_ROLE_READ_STATE).toInt(), 1);
  // The clear code is one above the role. Passing the role itself leaves the read state in place,
  // as the check before shows.
  m->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  EXPECT_FALSE(m->data(Leaf, ITEM_ROLE_READ_STATE).isValid());

  m->setData(Leaf, 16, ITEM_ROLE_DISPLAY_FORMAT);
  // The backup has to precede the clearing, since code 0 empties the format table as well.
  // Restoring comes after the rebuild, when the new nodes can be matched by key.
  m->BackupItemAttribs();
  m->ClearCaches(0);
  EXPECT_FALSE(m->data(Leaf, ITEM_ROLE_DISPLAY_FORMAT).isValid());
  m->Reset(Fill);  // new nodes, same places and names
  m->RestoreItemAttribs();
  // Top, Mid and Leaf point to nodes that Reset() freed, so the path is walked again from the
  // root.
  const QModelIndex NewLeaf = m->index(0, 0, m->index(0, 0, m->index(0, 0)));
  EXPECT_EQ(m->data(NewLeaf, ITEM_ROLE_DISPLAY_FORMAT).toInt(), 16);
  // This 2 belongs to mid, so the attributes of ancestors came back too and are still inherited.
  EXPECT_EQ(m->data(NewLeaf, ITEM_ROLE_REFRESH_RATE).toInt(), 2);
}

// State 1 is an answered read and is announced each time, which makes two signals. State 2 is a
// pending read and is announced only when it differs from the stored state, so two more calls add
// one signal.
TEST_F(TableModelTest, AFreshReadOfAnUnchangedValueIsStillAnnounced) {
  Show();
  Window->Model->Reset([](NODE& r) { r.Add("a", 1); });
  CFakeModel* m = Window->Model;
  QSignalSpy Spy(m, &QAbstractItemModel::dataChanged);
  const QModelIndex a = m->index(0, 0);
  m->SetItemDataRecursive(a, ITEM_ROLE_READ_STATE, 1, false, true);
  m->SetItemDataRecursive(a, ITEM_ROLE_READ_STATE, 1, false, true);
  ASSERT_EQ(Spy.count(), 2);
  EXPECT_EQ(Spy[0][0].toModelIndex().column(), 0);
  EXPECT_EQ(Spy[0][1].toModelIndex().column(), 2) << "a change of one cell repaints its row";
  m->SetItemDataRecursive(a, ITEM_ROLE_READ_STATE, 2, false, true);
  m->SetItemDataRecursive(a, ITEM_ROLE_READ_STATE, 2, false, true);
  EXPECT_EQ(Spy.count(), 3);
}

TEST_F(TableModelTest, ChangeLevelsStartUnmarkedMarkChangesAndAgeWithStepsAndRuns) {
  Show();
  Window->SetColumnChangeHighlight(1, true);
  CFakeModel* m = Window->Model;
  // ReadItem() then marks the item as read at once instead of leaving it pending.
  m->AnswerReads = true;
  NODE* pNode = nullptr;
  // The pointer lets the test change the value behind the model's back, with no signal. It is
  // owned by the tree and is valid until the next Fill().
  Window->Fill([&](NODE& r) { pNode = r.Add("v", 7); });
  const QModelIndex v = m->index(0, 1);
  auto Level = [&] { return Window->GetItemChangeLevel(v); };
  m->ReadItem(v);
  EXPECT_EQ(Level(), 4) << "first read is not highlighted";
  // The stored read state is dropped before every further read, so that the item counts as unread
  // again. The value then goes from 7 to 8, which gives level 1.
  m->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  pNode->Value = 8;
  m->ReadItem(v);
  EXPECT_EQ(Level(), 1);
  // The theme's own level-1 fill is the base colour: a fill of its own shows the change.
  const QColor Fill = GUI_GetColor(COLOR_CHANGE_LEVEL_1_BG);
  GUI_SetColor(COLOR_CHANGE_LEVEL_1_BG, QColor(0xFF, 0xE0, 0xA0), false);
  EXPECT_NE(Window->GetItemBackgroundColor(v), GUI_GetBaseColor());
  // The theme is shared by the whole process, so the old fill is put back for later tests.
  GUI_SetColor(COLOR_CHANGE_LEVEL_1_BG, Fill, false);
  ASSERT_TRUE(Window->IsVisible());
  // A step ages the change from level 1 to 2.
  Window->OnDeviceStepped(0x1000);
  EXPECT_EQ(Level(), 2);
  m->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  m->ReadItem(v);  // same value: level stays
  EXPECT_EQ(Level(), 2);
  // A run-to leaves the level at 2; only the run started by the user moves it on to 5.
  Window->OnDeviceResumeDone(GO_RUN_TO);
  EXPECT_EQ(Level(), 2);
  Window->OnDeviceResumeDone(GO_USER);
  EXPECT_EQ(Level(), 5);
  // Levels are still tracked without a connection: the change from 8 to 9 gives level 1. Device
  // belongs to the fixture object, which is new for each test, so nothing needs restoring.
  Device.Connected = false;
  pNode->Value = 9;
  m->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  m->ReadItem(v);
  EXPECT_EQ(Level(), 1);
  EXPECT_EQ(Window->GetItemBackgroundColor(v), GUI_GetBaseColor()) << "no change colours while disconnected";
}

}  // namespace
