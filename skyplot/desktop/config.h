// skyplot's configuration file: $XDG_CONFIG_HOME/lyran/skyplot.conf (by default
// ~/.config/lyran/skyplot.conf), lines of "key = value". The program only
// reads it; it never writes there.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "skyplot/page/page_print.h"

namespace skyplot {

struct Config {
    std::filesystem::path chartFolder;  // chart-folder: the user's chart folder; empty if not given
    std::string printerQueue;           // printer: a CUPS queue; empty if not given
    PrinterFormat printerFormat = PrinterFormat::Guess;  // printer-format = escp|pdf
};

// The user's home folder: $HOME, else the password database's entry; empty
// when neither gives an absolute path.
std::filesystem::path homeFolder();

// $XDG_CONFIG_HOME/lyran/skyplot.conf when XDG_CONFIG_HOME is an absolute path,
// otherwise home/.config/lyran/skyplot.conf; empty when home is empty too.
std::filesystem::path configFilePath(const std::filesystem::path& home);

// Reads the lines of a configuration text. Blank lines and lines starting with
// "#" are skipped; a later line for the same key replaces an earlier one. Each
// unknown key and each malformed line is reported once on `problems` as
// "skyplot: FILE:LINE: ..." and otherwise ignored. A chart-folder value of "~"
// or starting with "~/" is taken from home; a relative one is taken under home.
Config parseConfig(std::string_view text, const std::string& fileName,
                   const std::filesystem::path& home, std::ostream& problems);

// Reads the file; a missing file gives the empty configuration without a word.
// A file that is there but cannot be read is reported once and ignored.
Config readConfigFile(const std::filesystem::path& file, const std::filesystem::path& home,
                      std::ostream& problems);

// The printer queue to use: LYRAN_PRINTER when it is set (set and empty means
// none: the printer device), otherwise the configuration's printer.
std::string chosenPrinterQueue(const Config& config);

}  // namespace skyplot
