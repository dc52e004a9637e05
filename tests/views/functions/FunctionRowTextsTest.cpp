// The texts of the Functions list's rows that are read only when a row is first asked for
// them (class, source file, location): empty before, the texts the columns show after, and
// kept by copies of the rows once the list they were read in is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "debuginfo/SymbolDatabase.h"
#include "support/TestSupport.h"
#include "views/functions/FunctionsWindow.h"

namespace {

struct ROW_TEXTS_CASE {
  const char* sProgram;
  bool HasClasses;  // a C++ program: some rows have a class name
};

class FunctionRowTextsTest : public ::testing::TestWithParam<ROW_TEXTS_CASE> {
protected:
  void SetUp() override {
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath(GetParam().sProgram, "cm3", "O0", 5)), 0);
    Window = std::make_unique<CFunctionsWindow>(nullptr);
    Window->GetFunctionsModel()->LoadFunctions();
  }
  void TearDown() override {
    Window.reset();
    ELFWRAP_Close();
  }
  // Every row and every instance row, parents first.
  std::vector<QModelIndex> AllRows() const {
    CFunctionsDataModel* m = Window->GetFunctionsModel();
    std::vector<QModelIndex> aRows;
    for (int r = 0; r < m->rowCount(); ++r) {
      const QModelIndex Row = m->index(r, 0);
      aRows.push_back(Row);
      for (int i = 0; i < m->rowCount(Row); ++i) aRows.push_back(m->index(i, 0, Row));
    }
    return aRows;
  }

  std::unique_ptr<CFunctionsWindow> Window;
};

}  // namespace

TEST_P(FunctionRowTextsTest, RowsReadTheirTextsOnFirstUseAndCopiesKeepThem) {
  CFunctionsDataModel* m = Window->GetFunctionsModel();
  const std::vector<QModelIndex> aRows = AllRows();
  ASSERT_GT(aRows.size(), 5u);
  std::vector<FUNC_ITEM> aBefore, aAfter;
  std::vector<QString> aClasses, aSources;
  for (const QModelIndex& Row : aRows) {
    const FUNC_ITEM* p = CFunctionsDataModel::ItemOf(Row);
    ASSERT_NE(p, nullptr);
    // Nothing of the texts is read while the list is built.
    EXPECT_TRUE(p->GetClassName().isEmpty()) << p->Name.toStdString();
    EXPECT_TRUE(p->GetSource().isEmpty()) << p->Name.toStdString();
    EXPECT_TRUE(p->GetLocation().IsEmpty()) << p->Name.toStdString();
    aBefore.push_back(*p);
    aClasses.push_back(m->data(Row.siblingAtColumn(FUNCCOL_CLASS)).toString());
    aSources.push_back(m->data(Row.siblingAtColumn(FUNCCOL_SOURCE)).toString());
    EXPECT_EQ(p->GetClassName(), aClasses.back());
    EXPECT_EQ(p->GetSourceText(), aSources.back());
    aAfter.push_back(*p);
    // A row assigned over one read before takes the other row's texts.
    aBefore.back() = *p;
  }
  EXPECT_EQ(std::any_of(aClasses.cbegin(), aClasses.cend(), [](const QString& s) { return !s.isEmpty(); }),
            GetParam().HasClasses);
  EXPECT_TRUE(std::any_of(aSources.cbegin(), aSources.cend(), [](const QString& s) { return !s.isEmpty(); }));
  // The copies hold texts of their own: the list's rows are gone.
  m->Clear();
  for (size_t i = 0; i < aAfter.size(); ++i) {
    for (const FUNC_ITEM* p : {&aAfter[i], &aBefore[i]}) {
      EXPECT_EQ(p->GetClassName(), aClasses[i]) << p->Name.toStdString();
      EXPECT_EQ(p->GetSourceText(), aSources[i]) << p->Name.toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, FunctionRowTextsTest,
                         ::testing::Values(ROW_TEXTS_CASE{"basic", false}, ROW_TEXTS_CASE{"classes", true}),
                         [](const ::testing::TestParamInfo<ROW_TEXTS_CASE>& Info) {
                           return std::string(Info.param.sProgram);
                         });
