// The settings files: a system-wide one for each folder of XDG_CONFIG_DIRS
// and the user's own, read in that order.
//
// A file holds `name = value` lines, comment lines (`#` or `;` first) and
// blank lines; a `[NAME]` line starts a profile whose values override the
// ones above the first profile when --form NAME chooses it. A profile in
// several files is one profile, the later file's keys overriding key by
// key, as the top parts do.
#pragma once

#include <string>
#include <vector>

#include "config/settings.h"

// Where a usage error is told: the message, without "penwick: " or a line
// end; outside text in it is quoted.
struct SettingsError {
    std::string text;
};

// The user's settings file: $XDG_CONFIG_HOME/penwick/penwick.conf, else
// ~/.config/penwick/penwick.conf; empty when neither can be formed.
std::string UserSettingsFile();

// Every settings file of a run in reading order, the least important
// first: penwick/penwick.conf in each folder of $XDG_CONFIG_DIRS (default
// /etc/xdg; most important first, so taken from the end), then the user's.
std::vector<std::string> SettingsFiles();

// What the settings files say: their top parts, and the sections of the
// profile --form chose, each laid over the ones read before it.
struct FileSettings {
    SettingValues top;
    SettingValues profile;
};

// Reads every settings file for the profile `form` (null: none). Missing
// files are skipped. False with error on a file that is not a regular file
// or is larger than 1 MiB, an unreadable file, a line that is not a
// setting (naming file and line), or a form no file has (listing the ones
// they have).
bool ReadSettingsFiles(const char* form, FileSettings* settings, SettingsError* error);

// The settings files that exist, in reading order, and the profiles they
// have, in the order first seen; false with error as ReadSettingsFiles.
bool ListSettingsProfiles(std::vector<std::string>* files, std::vector<std::string>* profiles,
                          SettingsError* error);
