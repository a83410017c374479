// Where the settings file lives.
#pragma once

#include <QString>

namespace rozsyl {

// The settings file: the environment variable ROZSYL_INI when it is set and
// not empty; else rozsyl.ini beside the executable when that file exists (a
// portable install); else $XDG_CONFIG_HOME/rozsyl/rozsyl.ini, by default
// ~/.config/rozsyl/rozsyl.ini. Nothing is created here: the folder appears with
// the first write.
QString ConfigFilePath();

}  // namespace rozsyl
