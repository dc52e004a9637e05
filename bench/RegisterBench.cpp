// The register model on a generated device description of 300 peripherals of
// 100 registers of 8 fields each: the time and peak memory of loading it,
// register lookups by name per second, and the texts of 100 visible rows
// (every column) as a view asks for them on a repaint.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <random>

#include "BenchSupport.h"
#include "base/XmlDocument.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  MEMCACHE_Init(0);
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
    const std::clock_t c = std::clock();
    BENCH_Measure("XML parse only (reference)", Mb, [&] { XML_ParseFile(&Doc, sPath); });
    std::printf("  of which CPU time: %.3f s\n", static_cast<double>(std::clock() - c) / CLOCKS_PER_SEC);
  }
  CRegistersDataModel Model(nullptr);
  const std::clock_t c0 = std::clock();
  BENCH_Measure("load the generated SVD file", Mb, [&] { Model.SetSvdFiles({sPath}); });
  std::printf("  of which CPU time: %.3f s\n", static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
  std::printf("registers in the model: %d\n",
              Model.data(Model.GetModelIndex(QStringLiteral("Peripherals"), Qt::CaseSensitive).siblingAtColumn(2))
                  .toString()
                  .section(QLatin1Char(' '), 0, 0)
                  .toInt());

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
  MEMCACHE_Free();
  return 0;
}
