// The register model on a generated device description of 300 peripherals of
// 100 registers of 8 fields each: the time and peak memory of loading it,
// register lookups by name per second, and the texts of 100 visible rows
// (every column) as a view asks for them on a repaint. Then the load of the
// largest vendor description file of the tests (derived registers and arrays),
// which should stay under 0.2 s.

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <algorithm>
#include <random>

#include "BenchSupport.h"
#include "base/XmlDocument.h"
#include "support/TestSupport.h"
#include "target/MemCache.h"
#include "views/registers/RegistersDataModel.h"

namespace {

constexpr int PERIPHERALS = 300;
constexpr int REGISTERS = 100;
constexpr int FIELDS = 8;

QByteArray GenerateSvd() {
  QByteArray s;
  s.reserve(64 << 20);
  s += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<device><name>Generated</name><size>32</size>"
       "<access>read-write</access><peripherals>\n";
  for (int p = 0; p < PERIPHERALS; p++) {
    s += "<peripheral><name>PERIPH" + QByteArray::number(p) + "</name><description>Peripheral " +
         QByteArray::number(p) + "</description><groupName>GROUP" + QByteArray::number(p % 20) +
         "</groupName><baseAddress>0x" + QByteArray::number(0x40000000u + 0x1000u * static_cast<unsigned>(p), 16) +
         "</baseAddress><registers>\n";
    for (int r = 0; r < REGISTERS; r++) {
      s += "<register><name>P" + QByteArray::number(p) + "_REG" + QByteArray::number(r) +
           "</name><description>Register " + QByteArray::number(r) + "</description><addressOffset>0x" +
           QByteArray::number(4 * r, 16) + "</addressOffset><fields>";
      for (int f = 0; f < FIELDS; f++) {
        s += "<field><name>F" + QByteArray::number(f) + "</name><description>Field " + QByteArray::number(f) +
             "</description><bitOffset>" + QByteArray::number(4 * f) + "</bitOffset><bitWidth>4</bitWidth></field>";
      }
      s += "</fields></register>\n";
    }
    s += "</registers></peripheral>\n";
  }
  s += "</peripherals></device>\n";
  return s;
}

struct CPU_TIMES {
  double User = 0;
  double Sys = 0;
  long Faults = 0;
};

CPU_TIMES CpuTimes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6,
          static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6, u.ru_minflt};
}

// The CPU time since Start (user and system) and the page faults, and the load average beside it.
void PrintCpuTimes(const CPU_TIMES& Start) {
  const CPU_TIMES Now = CpuTimes();
  double aLoad[1] = {0};
  getloadavg(aLoad, 1);
  std::printf("  of which CPU time: %.3f s (user %.3f s, system %.3f s), %ld page faults, load average %.1f\n",
              Now.User - Start.User + Now.Sys - Start.Sys, Now.User - Start.User, Now.Sys - Start.Sys,
              Now.Faults - Start.Faults, aLoad[0]);
}

// The item's place in the tree: its rows from the top, "1.4.17".
QByteArray PathOf(const REG_ITEM* p) {
  QByteArray s;
  for (; p; p = p->pParent) {
    s.prepend(QByteArray::number(p->Row) + (s.isEmpty() ? "" : "."));
  }
  return s;
}

void AddItem(QCryptographicHash* pHash, const REG_ITEM& Item) {
  QByteArray s;
  s += PathOf(&Item) + '|' + QByteArray::number(Item.Kind) + '|' + Item.Name.toUtf8() + '|' +
       Item.Description.toUtf8() + '|' + Item.GroupName().toUtf8() + '|' + Item.DisplayName().toUtf8() + '|' +
       Item.AliasName().toUtf8() + '|' + Item.Id().toUtf8();
  for (const U64 v : {static_cast<U64>(Item.BaseType), static_cast<U64>(Item.Access), static_cast<U64>(Item.Row),
                      static_cast<U64>(Item.NumRegisters), Item.Size, static_cast<U64>(Item.IsCpuModeItem),
                      Item.BaseAddress, Item.AddressOffset, static_cast<U64>(Item.Index), Item.FieldMask,
                      static_cast<U64>(Item.FieldWidth), static_cast<U64>(Item.FieldLowBit),
                      static_cast<U64>(Item.AutoUpdate), static_cast<U64>(Item.Selected),
                      static_cast<U64>(Item.WriteConstraint.WriteAsRead),
                      static_cast<U64>(Item.WriteConstraint.UseEnumeratedValues), Item.WriteConstraint.Minimum,
                      Item.WriteConstraint.Maximum, static_cast<U64>(Item.ModifiedWriteValues),
                      static_cast<U64>(Item.ReadAction), Item.Mask, static_cast<U64>(Item.BitWidth),
                      static_cast<U64>(Item.BitOffset), static_cast<U64>(Item.Children.size())}) {
    s += '|' + QByteArray::number(v, 16);
  }
  for (auto it = Item.EnumValues.constBegin(); it != Item.EnumValues.constEnd(); ++it) {
    s += '|' + QByteArray::number(it.key(), 16) + '=' + it->Name.toUtf8() + '/' + it->Description.toUtf8();
  }
  s += '\n';
  pHash->addData(s);
  for (const auto& p : Item.Children) {
    AddItem(pHash, *p);
  }
}

// A digest of the whole model: every item with all its data, the tables by kind and
// name, and what the lookups find under each item's names, so that two builds of
// the reader can be checked to make the same model.
QByteArray ModelDigest(const CRegistersDataModel& Model) {
  QCryptographicHash Hash(QCryptographicHash::Sha256);
  const REG_TABLES& t = Model.GetTables();
  for (const auto& p : t.TopItems) {
    AddItem(&Hash, *p);
  }
  QList<I32> Kinds = t.Items.keys();
  std::sort(Kinds.begin(), Kinds.end());
  for (const I32 Kind : Kinds) {
    const QMultiHash<QString, REG_ITEM*>& Names = t.Items[Kind];
    QStringList Keys = Names.uniqueKeys();
    std::sort(Keys.begin(), Keys.end());
    for (const QString& sKey : Keys) {
      QByteArray s = QByteArray::number(Kind) + ':' + sKey.toUtf8();
      for (const REG_ITEM* p : Names.values(sKey)) {
        s += ' ' + (p->Kind == RIT_DEVICE ? QByteArray("device") : PathOf(p));
      }
      Hash.addData(s + '\n');
    }
  }
  std::function<void(const REG_ITEM*)> Look = [&](const REG_ITEM* p) {
    for (const QString& sName : {p->Name, p->Name.toLower(), p->DisplayName(), p->AliasName(), p->Id(),
                                 CRegistersDataModel::GetFullName(p), CRegistersDataModel::GetFullName(p).toLower()}) {
      for (const auto Case : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        const REG_ITEM* pFound = Model.FindItem(sName, Case);
        Hash.addData(sName.toUtf8() + '>' + (pFound ? PathOf(pFound) : QByteArray("-")) + '\n');
      }
    }
    for (const auto& c : p->Children) {
      Look(c.get());
    }
  };
  for (const auto& p : t.TopItems) {
    Look(p.get());
  }
  return Hash.result().toHex();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  MEMCACHE_Init(0);
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    // Only writes the generated file, for profiling the load on its own.
    QFile f(QString::fromLocal8Bit(argv[2]));
    return f.open(QIODevice::WriteOnly) && f.write(GenerateSvd()) >= 0 ? 0 : 1;
  }
  if (argc > 1) {
    // Given description files (each argument one file or several joined by commas): the
    // load's time and the digest of the model each argument makes, nothing else.
    for (int i = 1; i < argc; i++) {
      CRegistersDataModel Model(nullptr);
      const CPU_TIMES c = CpuTimes();
      BENCH_Measure(argv[i], 0, [&] { Model.SetSvdFiles(QString::fromLocal8Bit(argv[i]).split(QLatin1Char(','))); });
      PrintCpuTimes(c);
      std::printf("model digest: %s\n", ModelDigest(Model).constData());
    }
    MEMCACHE_Free();
    return 0;
  }
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath(QStringLiteral("generated.svd"));
  {
    QFile f(sPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(GenerateSvd()) < 0) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(sPath));
      return 1;
    }
    std::printf("generated SVD file: %.1f MiB, %d peripherals x %d registers x %d fields\n",
                static_cast<double>(f.size()) / (1 << 20), PERIPHERALS, REGISTERS, FIELDS);
  }

  const double Mb = static_cast<double>(QFileInfo(sPath).size()) / (1 << 20);
  {
    // The floor: parsing the XML text alone.
    XML_DOCUMENT Doc;
    const CPU_TIMES c = CpuTimes();
    BENCH_Measure("XML parse only (reference)", Mb, [&] { XML_ParseFile(&Doc, sPath); });
    PrintCpuTimes(c);
  }
  CRegistersDataModel Model(nullptr);
  const CPU_TIMES c0 = CpuTimes();
  BENCH_Measure("load the generated SVD file", Mb, [&] { Model.SetSvdFiles({sPath}); });
  PrintCpuTimes(c0);
  std::printf("registers in the model: %d\n",
              Model.data(Model.GetModelIndex(QStringLiteral("Peripherals"), Qt::CaseSensitive).siblingAtColumn(2))
                  .toString()
                  .section(QLatin1Char(' '), 0, 0)
                  .toInt());

  std::printf("model digest: %s\n", ModelDigest(Model).constData());

  // Lookups by plain name (either case) and by full name, in random order.
  constexpr int LOOKUPS = 1000000;
  std::mt19937 Rng(7);
  QStringList Names;
  for (int i = 0; i < 1000; i++) {
    const int p = static_cast<int>(Rng() % PERIPHERALS);
    const int r = static_cast<int>(Rng() % REGISTERS);
    const QString sReg = QStringLiteral("P%1_REG%2").arg(p).arg(r);
    Names << sReg << sReg.toLower()
          << QStringLiteral("Peripherals.GROUP%1.PERIPH%2.%3").arg(p % 20).arg(p).arg(sReg);
  }
  int Found = 0;
  BENCH_Measure("FindRegister (name, lower case, full name)", LOOKUPS / 1e6, [&] {
    for (int i = 0; i < LOOKUPS; i++) {
      Found += Model.FindRegister(Names[i % Names.size()], Qt::CaseInsensitive) != nullptr;
    }
  }, "M finds/s");
  std::printf("found: %d of %d\n", Found, LOOKUPS);

  // 100 rows of one expanded peripheral: a register and its fields, every column.
  const QModelIndex Periph = Model.GetModelIndex(QStringLiteral("PERIPH150"), Qt::CaseSensitive);
  QModelIndexList Rows;
  for (int r = 0; Rows.size() < 100; r++) {
    const QModelIndex Reg = Model.index(r, 0, Periph);
    Rows << Reg;
    for (int f = 0; f < FIELDS && Rows.size() < 100; f++) {
      Rows << Model.index(f, 0, Reg);
    }
  }
  constexpr int REPAINTS = 2000;
  qsizetype Chars = 0;
  BENCH_Measure("data() of 100 visible rows x 5 columns", REPAINTS / 1e3, [&] {
    for (int n = 0; n < REPAINTS; n++) {
      for (const QModelIndex& Row : Rows) {
        for (int c = 0; c < REG_NUM_COLUMNS; c++) {
          const QModelIndex i = Row.siblingAtColumn(c);
          Chars += Model.data(i, Qt::DisplayRole).toString().size();
          Chars += Model.data(i, Qt::DecorationRole).isValid();
          Chars += Model.data(i, Qt::CheckStateRole).toInt();
        }
      }
    }
  }, "k views/s");
  std::printf("(%lld characters)\n", static_cast<long long>(Chars));

  // The largest of the vendors' files, unpacked.
  const QDir Vendor(TestSupport::DataDir() + QStringLiteral("/registers/vendor"));
  const QStringList Packed = Vendor.entryList({QStringLiteral("*.svd.gz")}, QDir::Files, QDir::Size);
  const QString sVendor = Dir.filePath(QStringLiteral("vendor.svd"));
  if (Packed.isEmpty() || !TestSupport::GunzipFile(Vendor.filePath(Packed.first()), sVendor)) {
    std::fprintf(stderr, "no vendor description file in %s\n", qPrintable(Vendor.path()));
    return 1;
  }
  const QByteArray sLabel = "load " + Packed.first().toUtf8() + " (goal < 0.2 s)";
  CRegistersDataModel VendorModel(nullptr);
  const CPU_TIMES c1 = CpuTimes();
  BENCH_Measure(sLabel.constData(), static_cast<double>(QFileInfo(sVendor).size()) / (1 << 20),
                [&] { VendorModel.SetSvdFiles({sVendor}); });
  PrintCpuTimes(c1);
  MEMCACHE_Free();
  return 0;
}
