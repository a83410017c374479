// What a crash report says about the machine: the system, the processor, the
// display and the modules loaded into the process.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace rozsyl {

// "System: " line: the distribution's name, then the kernel's name, release,
// build and machine.
QString SystemLine();
// "Processor: " line: vendor, model, rounded frequency, logical processors
// and notable features.
QString ProcessorLine();
// "Display: %dx%d pixels, %d bpp" of the primary screen (GUI thread only).
QString DisplayLine();

struct TLoadedModule {
    std::uintptr_t base = 0;
    QString path;
    QString version;  // empty when none is known
};
// The executable and the shared libraries of the process, by load address.
QList<TLoadedModule> LoadedModules();
// "Loaded modules:" and two lines per module.
QStringList ModuleLines();

// The version a shared library's file name carries ("libfoo.so.1.2.3" gives
// "1.2.3"), empty when it carries none.
QString SonameVersion(const QString& fileName);

}  // namespace rozsyl
