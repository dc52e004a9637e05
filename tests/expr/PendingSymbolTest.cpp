// Value objects made in two steps (long lists of globals): a pending symbol tells
// rows apart as the complete one would, and completing it gives what the direct
// construction gives, over every global of the values test program.

#include <QString>
#include <ostream>

#include <gtest/gtest.h>

#include <cstring>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/Symbol.h"
#include "expr/SymbolPool.h"
#include "expr/UnwindHost.h"
#include "support/QtPrinters.h"
#include "tests/expr/ImageTarget.h"
#include "tests/support/TestSupport.h"

namespace {

bool SameLoc(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
  if (a.NumPieces != b.NumPieces) return false;
  for (U32 i = 0; i < a.NumPieces && i < 2; ++i) {
    const ELF_SYM_LOC_PIECE& p = a.Pieces[i];
    const ELF_SYM_LOC_PIECE& q = b.Pieces[i];
    if (p.Kind != q.Kind || p.Address != q.Address || p.Value != q.Value || p.Offset != q.Offset) return false;
  }
  return true;
}

struct PROGRAM {
  const char* sOpt;
  int Dwarf;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const PROGRAM& c, std::ostream* pOs) {
  *pOs << "{" << (c.sOpt ? c.sOpt : "-") << ", " << "DWARF " << c.Dwarf << "}";
}

class PendingSymbolTest : public ::testing::TestWithParam<PROGRAM> {
protected:
  void SetUp() override {
    IMAGE_SetBaseTypeQueries(true);
    UNWIND_SetTarget(&Target);
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath(QStringLiteral("values"), QStringLiteral("cm3"),
                                                    QString::fromLatin1(GetParam().sOpt), GetParam().Dwarf)),
              0);
  }
  void TearDown() override {
    SYM_ClearCache();
    UNWIND_SetTarget(nullptr);
    ELFWRAP_Close();
    IMAGE_SetBaseTypeQueries(false);
  }
  CImageTarget Target;
};

TEST_P(PendingSymbolTest, CompletingGivesTheDirectlyMadeSymbol) {
  const ELF_SYM_LIST Handles = ELFWRAP_GetGlobalVars();
  ASSERT_GT(Handles.size(), 20);
  int NumWithChildren = 0;
  for (int i = 0; i < Handles.size(); ++i) {
    SYM_ClearCache();
    // Every other one made in the pool, as Global Data makes them.
    const CSymbolPtr p =
        (i % 2) ? SYM_MakePooledPending(Handles[i], i) : CSymbolPtr(CSymbol::MakePending(Handles[i], i).release());
    SYM_ClearCache();
    const CSymbol Direct(Handles[i], ~0ull, i, nullptr);
    const QString sWhat = Direct.GetName();
    ASSERT_TRUE(p->IsPending()) << sWhat.toStdString();
    // What rows are told apart by, before completing.
    EXPECT_EQ(p->GetName(), Direct.GetName());
    EXPECT_EQ(p->SymTag, Direct.SymTag) << sWhat.toStdString();
    EXPECT_TRUE(SameLoc(p->GetDataLoc(), Direct.GetDataLoc())) << sWhat.toStdString();
    EXPECT_EQ(p->ConstBytes, Direct.ConstBytes) << sWhat.toStdString();
    // And whether the row has children, which the view asks of every row.
    EXPECT_EQ(p->TypeTag, Direct.TypeTag) << sWhat.toStdString();
    EXPECT_EQ(p->GetNumChildren(), Direct.GetNumChildren()) << sWhat.toStdString();
    const U32 Id = p->SymID;
    SYM_ClearCache();
    p->Complete();
    EXPECT_FALSE(p->IsPending());
    EXPECT_EQ(p->SymID, Id);
    EXPECT_EQ(p->Index, i);
    EXPECT_EQ(p->Handle, Direct.Handle) << sWhat.toStdString();
    EXPECT_EQ(p->Name, Direct.Name);
    EXPECT_EQ(p->TypeTag, Direct.TypeTag) << sWhat.toStdString();
    EXPECT_EQ(p->TypeInfo.GetText(), Direct.TypeInfo.GetText());
    EXPECT_EQ(p->FileClass, Direct.FileClass);
    EXPECT_EQ(p->ByteSize, Direct.ByteSize) << sWhat.toStdString();
    EXPECT_EQ(p->BitSize, Direct.BitSize);
    EXPECT_EQ(p->BitOffset, Direct.BitOffset);
    EXPECT_EQ(p->NumMembers, Direct.NumMembers) << sWhat.toStdString();
    EXPECT_EQ(p->NumBases, Direct.NumBases);
    EXPECT_EQ(p->Enumerators, Direct.Enumerators) << sWhat.toStdString();
    EXPECT_TRUE(SameLoc(p->DataLoc, Direct.DataLoc)) << sWhat.toStdString();
    EXPECT_EQ(p->GetTypeName(), Direct.GetTypeName());
    EXPECT_EQ(p->GetSizeText(false), Direct.GetSizeText(false));
    EXPECT_EQ(p->GetLocationText(true), Direct.GetLocationText(true));
    NumWithChildren += Direct.GetNumChildren() > 0 ? 1 : 0;
    // A completed symbol stays as it is.
    p->Complete();
    EXPECT_EQ(p->SymID, Id);
  }
  // Structures, arrays, pointers and enumerations among them.
  EXPECT_GT(NumWithChildren, 5);
  // Each pooled one went back to the pool with its owner.
  EXPECT_EQ(SYM_GetNumPooled(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, PendingSymbolTest, ::testing::Values(PROGRAM{"O0", 4}, PROGRAM{"O2", 5}),
                         [](const auto& Info) { return std::string(Info.param.sOpt) + "_dwarf" + std::to_string(Info.param.Dwarf); });

}  // namespace
