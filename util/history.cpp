#include <string>
#include <vector>

#include "util/utils_core.h"
#include "util/paths.h"

namespace Utils {

namespace {

constexpr size_t kMaxEntries = 6;
constexpr const char* kOrderValue = "MRU";

char LowCaseAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowCaseAscii(a[i]) != LowCaseAscii(b[i])) return false;
  return true;
}

// The stored order reduced to what the list can mean: letters a-f, each once. A letter
// outside that range would name a value that is no entry, and a repeated one would show an
// entry twice and, once six letters are listed, keep a letter from ever being reused.
std::string ReadOrder(const std::string& subKey) {
  std::string order;
  for (char c : GetUserRegistryString(subKey, kOrderValue, "")) {
    c = LowCaseAscii(c);
    if (c >= 'a' && c < static_cast<char>('a' + kMaxEntries) && order.find(c) == std::string::npos) order += c;
  }
  return order;
}

std::string ValueName(char letter) { return std::string(1, letter); }

}  // namespace

void AddToHistoryList(const std::string& subKey, const std::string& entry) {
  std::string order = ReadOrder(subKey);

  for (char letter = 'a'; letter < static_cast<char>('a' + kMaxEntries); ++letter) {
    if (!SameTextAscii(GetUserRegistryString(subKey, ValueName(letter), ""), entry)) continue;
    // A known entry only moves to the front; its stored spelling stays.
    const size_t at = order.find(letter);
    if (at != std::string::npos) order.erase(at, 1);
    order.insert(order.begin(), letter);
    SetUserRegistryString(subKey, kOrderValue, order);
    return;
  }

  char letter = 'a';
  if (order.size() == kMaxEntries) {
    letter = order.back();
    order.pop_back();
  } else {
    // The first letter not in use; for an undamaged list, 'a' plus the number of entries.
    while (order.find(letter) != std::string::npos) ++letter;
  }
  order.insert(order.begin(), letter);
  SetUserRegistryString(subKey, kOrderValue, order);
  SetUserRegistryString(subKey, ValueName(letter), entry);
}

void ReadHistoryList(const std::string& subKey, std::vector<std::string>& list) {
  list.clear();
  for (const char letter : ReadOrder(subKey)) list.push_back(GetUserRegistryString(subKey, ValueName(letter), ""));
}

}  // namespace Utils
