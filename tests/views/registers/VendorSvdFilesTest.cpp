// Vendors' register description files (tests/data/registers/vendor, gzipped) loaded into
// the Registers window's model as a project's register file line loads them: the
// peripherals, registers and fields of each equal the counts an independent CMSIS-SVD
// reader gives (README.md beside the files), with derived registers, clusters and fields,
// peripheral arrays, arrays of any step, several register blocks and sizes set on clusters.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/TestSupport.h"
#include "views/registers/RegistersDataModel.h"

namespace {

struct VENDOR_FILE {
  const char* sName;
  int NumPeripherals;
  int NumRegisters;
  int NumFields;
};
inline void PrintTo(const VENDOR_FILE& f, std::ostream* pOs) { *pOs << f.sName; }

// The reference's counts. Where the model differs, the test names the elements below.
constexpr VENDOR_FILE VENDOR_FILES[] = {
    {"Allwinner-Community__D1-H", 54, 2566, 3059},      {"Atmel__ATSAMD21E17L", 32, 1085, 4131},
    {"Fujitsu__MB9AF11xM", 41, 968, 3532},              {"Fujitsu__MB9AF13xK", 29, 565, 1774},
    {"Fujitsu__MB9AF15xN", 60, 1371, 4939},             {"Fujitsu__S6E2CC", 93, 3138, 11439},
    {"Kendryte-Community__k210", 34, 2440, 3164},       {"Renesas__R7FA4W1AD", 72, 2659, 12445},
    {"Spansion__MB9AF13xK", 29, 565, 1773},             {"Spansion__MB9AF15xN", 60, 1371, 4937},
    {"Spansion__MB9AF34xM", 41, 828, 2987},             {"Spansion__MB9BF56xx", 83, 2572, 8678},
    {"TexasInstruments__MSP432P411Y", 38, 956, 3597},
};

// Fields the model leaves out where the reference has them: the bit positions "08" and
// "09" of I2S0.MCR1REG and MCR2REG (S0CH08, S0CH09, S1CH08, S1CH09) in Fujitsu S6E2CC. A
// leading 0 selects octal, in which 8 and 9 are no digits, so these fields have no bit
// range (the reference reads the texts as decimal).
int FieldsWithoutRange(const char* sName) { return QLatin1String(sName) == QLatin1String("Fujitsu__S6E2CC") ? 4 : 0; }

struct COUNTS {
  int NumPeripherals = 0;
  int NumRegisters = 0;
  int NumFields = 0;
};

void Count(const REG_ITEM& Item, COUNTS* pCounts) {
  pCounts->NumPeripherals += Item.Kind == RIT_PERIPHERAL;
  pCounts->NumRegisters += Item.Kind == RIT_REGISTER;
  pCounts->NumFields += Item.Kind == RIT_FIELD;
  for (const auto& p : Item.Children) {
    Count(*p, pCounts);
  }
}

// A vendor's file unpacked into the test's folder and loaded as the only file of the model.
class VendorSvdFileTest : public ::testing::Test {
protected:
  void Load(const char* sName) {
    const QString sSvd = m_Dir.filePath(QLatin1String(sName) + QStringLiteral(".svd"));
    ASSERT_TRUE(TestSupport::GunzipFile(
        TestSupport::DataDir() + QStringLiteral("/registers/vendor/%1.svd.gz").arg(QLatin1String(sName)), sSvd));
    m_Model.SetSvdFiles({sSvd});
  }
  // The register of that name (a full name, or one the file has once), its address and size.
  ::testing::AssertionResult HasRegister(const char* sName, U64 Address, U64 Size, size_t NumFields) const {
    const REG_ITEM* p = m_Model.FindRegister(QLatin1String(sName), Qt::CaseSensitive);
    if (!p) {
      return ::testing::AssertionFailure() << "no register " << sName;
    }
    bool IsValid = false;
    const U64 At = m_Model.GetItemAddress(p, &IsValid);
    if (!IsValid || At != Address || p->Size != Size || p->Children.size() != NumFields) {
      return ::testing::AssertionFailure() << sName << " at 0x" << QString::number(At, 16).toStdString() << " of "
                                           << p->Size << " bits with " << p->Children.size() << " fields";
    }
    return ::testing::AssertionSuccess();
  }
  QTemporaryDir m_Dir;
  CRegistersDataModel m_Model{nullptr};
};

class VendorSvdFilesTest : public VendorSvdFileTest, public ::testing::WithParamInterface<VENDOR_FILE> {};

TEST_P(VendorSvdFilesTest, CountsEqualTheReference) {
  const VENDOR_FILE& f = GetParam();
  Load(f.sName);
  COUNTS c;
  for (const auto& p : m_Model.GetTables().TopItems) {
    Count(*p, &c);
  }
  EXPECT_EQ(c.NumPeripherals, f.NumPeripherals);
  EXPECT_EQ(c.NumRegisters, f.NumRegisters);
  EXPECT_EQ(c.NumFields, f.NumFields - FieldsWithoutRange(f.sName));
}

// Rows that the rules of derivation, arrays, register blocks and cluster sizes make.
TEST_F(VendorSvdFileTest, DerivedArrayedAndClusteredRegistersShowTheirOwnRows) {
  // A register derived from another without fields or size of its own: the base's fields.
  Load("Fujitsu__MB9AF15xN");
  EXPECT_TRUE(HasRegister("DMACA0", 0x40060010, 32, 6));
  EXPECT_TRUE(HasRegister("DMACA1", 0x40060020, 32, 6));
  // A derived register array takes its base's byte width: one byte at each odd address.
  Load("Atmel__ATSAMD21E17L");
  EXPECT_TRUE(HasRegister("PMUX1_0", 0x410044B0, 8, 2));
  EXPECT_TRUE(HasRegister("PMUX1_15", 0x410044BF, 8, 2));
  // The registers of a cluster array take the cluster's size; a cluster array 0x1000 apart.
  Load("Kendryte-Community__k210");
  EXPECT_TRUE(HasRegister("sar_0", 0x50000100, 64, 0));
  EXPECT_TRUE(HasRegister("sar_5", 0x50000600, 64, 0));
  EXPECT_TRUE(HasRegister("threshold_3", 0x0C203000, 32, 1));
  // Peripheral arrays: one peripheral per element at its own base address.
  Load("Allwinner-Community__D1-H");
  for (int i = 0; i < 6; i++) {
    const QModelIndex Uart = m_Model.GetModelIndex(QStringLiteral("UART[%1]").arg(i), Qt::CaseSensitive);
    ASSERT_TRUE(Uart.isValid()) << i;
    EXPECT_EQ(static_cast<const REG_ITEM*>(Uart.internalPointer())->BaseAddress, 0x02500000u + 0x400u * i) << i;
  }
  EXPECT_FALSE(m_Model.GetModelIndex(QStringLiteral("UART[%s]"), Qt::CaseSensitive).isValid());
  // Every register block of a peripheral.
  Load("TexasInstruments__MSP432P411Y");
  const QModelIndex Scs = m_Model.GetModelIndex(QStringLiteral("SystemControlSpace"), Qt::CaseSensitive);
  ASSERT_TRUE(Scs.isValid());
  EXPECT_EQ(static_cast<const REG_ITEM*>(Scs.internalPointer())->NumRegisters, 83);
}

INSTANTIATE_TEST_SUITE_P(Files, VendorSvdFilesTest, ::testing::ValuesIn(VENDOR_FILES),
                         [](const ::testing::TestParamInfo<VENDOR_FILE>& i) {
                           QString s = QLatin1String(i.param.sName);
                           return s.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

}  // namespace
