// Wiping secrets (typed passwords, licence keys) out of the memory that held
// them before it is freed.
#pragma once
#include <windows.h>
#include <string>

// Zeroes the string's whole room, not only its text, and leaves it empty.
template <class Char>
void WipeString(std::basic_string<Char> &text) {
  text.resize(text.capacity());
  if (!text.empty()) SecureZeroMemory(&text[0], text.size() * sizeof(Char));
  text.clear();
}

// A string that is wiped when it goes.
template <class Char>
struct WipedString {
  std::basic_string<Char> text;
  ~WipedString() { WipeString(text); }
};
