// A small C++ program written the way firmware developers write theirs: a
// class over std::vector and std::map, a callback through std::function,
// std::sort with a comparator, printf through the C library, and a C module.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "checksum.h"

struct Item {
  std::string Name;
  int Count;
};

class Inventory {
 public:
  void Add(const char* pName, int Count) {
    Items.push_back({pName, Count});
    Index[pName] += Count;
  }
  int Total() const {
    int Sum = 0;
    for (const Item& i : Items) Sum += i.Count;
    return Sum;
  }
  void Sort(bool (*pLess)(const Item&, const Item&)) { std::sort(Items.begin(), Items.end(), pLess); }
  int Apply(const std::function<int(int)>& Fn) const {
    int Sum = 0;
    for (const Item& i : Items) Sum += Fn(i.Count);
    return Sum;
  }
  int CountOf(const char* pName) const {
    auto It = Index.find(pName);
    return It == Index.end() ? 0 : It->second;
  }
  const std::vector<Item>& All() const { return Items; }

 private:
  std::vector<Item> Items;
  std::map<std::string, int> Index;
};

static int Depth(int n) {
  return n <= 0 ? 0 : 1 + Depth(n - 1);  // user:depth
}

static bool ByCount(const Item& a, const Item& b) {
  return a.Count < b.Count;  // user:compare
}

static int Scale(int v) {
  volatile int Factor = 3;
  return v * Factor;  // user:scale
}

volatile int g_Result;

int main() {
  Inventory Stock;
  Stock.Add("bolt", 40);
  Stock.Add("nut", 25);
  Stock.Add("washer", 60);
  Stock.Add("nut", 5);  // user:add
  Stock.Sort(ByCount);
  std::function<int(int)> Fn = Scale;
  int Scaled = Stock.Apply(Fn);  // user:apply
  int Values[4] = {Stock.Total(), Scaled, Stock.CountOf("nut"), Depth(5)};
  g_Result = Checksum(Values, 4);  // user:checksum
  printf("total %d scaled %d nut %d depth %d sum %d\n", Values[0], Values[1], Values[2], Values[3], g_Result);
  for (const Item& i : Stock.All()) printf("%s %d\n", i.Name.c_str(), i.Count);
  return 0;  // user:end
}
