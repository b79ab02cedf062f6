// Both programs hold keys, passwords and tokens in memory: a crash must not write them to a
// core file. Called first thing in main.
//
//   int main(int argc, char** argv) { common::switchCoreDumpsOff(); ... }
#pragma once

namespace common {

void switchCoreDumpsOff();

} // namespace common
