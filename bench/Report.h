// The benchmark table: one markdown row per measured figure, so that the
// script can put the rows of every section under one header.
#pragma once

#include <string>

namespace bench {

// "| work | plug-in | reference | ratio | figure | target |"
void PrintRow(const std::string& work, const std::string& plugin, const std::string& reference,
              const std::string& ratio, const std::string& figure, const std::string& target);

std::string Duration(double ns);  // "12.3 ms"
std::string Fixed(double value, int decimals);
std::string Ratio(double numerator, double denominator);  // "1.23x"
std::string Bytes(double bytes);                          // "45.6 MB"

}  // namespace bench
