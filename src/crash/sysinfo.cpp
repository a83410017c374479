/*
 * Gathers the system part of the technical report on Linux: the distribution from /etc/os-release,
 * the kernel from uname, the processor from /proc/cpuinfo, the primary screen, and the loaded
 * shared objects. SystemLine, ProcessorLine and DisplayLine each return one line even when their
 * source cannot be read, using "unknown" or "none". LoadedModules first collects base addresses in
 * the loader callback. It then fills in paths and versions outside the callback and sorts by base.
 */
#include "crash/sysinfo.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>

#include <link.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cmath>

#include "rozsyl/buildinfo.h"

namespace rozsyl {

namespace {

QString OsReleaseName() {
    QFile file(QStringLiteral("/etc/os-release"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString name;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without '=' and lines that start with it, such as empty lines.
        if (eq <= 0) continue;
        QString value = line.mid(eq + 1);
        // A quoted value loses its first and last character: NAME="Foo Linux" gives Foo Linux.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\''))
            value = value.mid(1, value.size() - 2);
        // PRETTY_NAME wins at once. NAME is kept only as the fallback if no PRETTY_NAME line
        // follows.
        if (line.startsWith(QLatin1String("PRETTY_NAME="))) return value;
        if (line.startsWith(QLatin1String("NAME="))) name = value;
    }
    return name;
}

// Features worth naming when a report comes from an unusual machine.
const char* const kNotableFlags[] = {"sse2",    "sse4_2", "avx",        "avx2",
                                     "avx512f", "aes",    "hypervisor", "lm"};

}  // namespace

QString SystemLine() {
    QStringList parts;
    const QString distribution = OsReleaseName();
    if (!distribution.isEmpty()) parts << distribution;
    utsname u{};
    // The kernel's name, release, build string and machine type, in that order.
    if (uname(&u) == 0)
        parts << QStringLiteral("%1 %2 %3 %4")
                     .arg(QString::fromLocal8Bit(u.sysname), QString::fromLocal8Bit(u.release),
                          QString::fromLocal8Bit(u.version), QString::fromLocal8Bit(u.machine));
    return QStringLiteral("System: ") +
           (parts.isEmpty() ? QStringLiteral("unknown") : parts.join(QStringLiteral(", ")));
}

QString ProcessorLine() {
    QFile file(QStringLiteral("/proc/cpuinfo"));
    QString vendor, model, mhz;
    QStringList flags;
    int processors = 0;
    if (file.open(QIODevice::ReadOnly)) {
        // /proc files report size 0: read line by line.
        while (!file.atEnd()) {
            const QString line = QString::fromLocal8Bit(file.readLine());
            const qsizetype colon = line.indexOf(u':');
            if (colon < 0) continue;
            const QString key = line.left(colon).trimmed();
            const QString value = line.mid(colon + 1).trimmed();
            if (key == u"processor") ++processors;
            // The processor count still runs over the whole file, but other keys are taken from
            // the first processor only. Eight entries give "8 logical processors" with the first
            // entry's vendor and model.
            if (processors > 1) continue;  // the first processor speaks for all
            if (key == u"vendor_id")
                vendor = value;
            else if (key == u"model name")
                model = value;
            else if (key == u"cpu MHz")
                mhz = value;
            else if (key == u"flags")
                flags = value.split(u' ', Qt::SkipEmptyParts);
        }
    }
    QStringList parts;
    if (!vendor.isEmpty()) parts << vendor;
    if (!model.isEmpty()) parts << model;
    bool ok = false;
    const double frequency = mhz.toDouble(&ok);
    // "2894.561" becomes 2895 MHz. A missing or unparsable value leaves ok false and adds nothing.
    if (ok) parts << QStringLiteral("%1 MHz").arg(std::lround(frequency));
    if (processors > 0) parts << QStringLiteral("%1 logical processors").arg(processors);
    QStringList notable;
    // Only flags from the list are named, in the list's order rather than in cpuinfo order.
    for (const char* flag : kNotableFlags)
        if (flags.contains(QLatin1String(flag))) notable << QLatin1String(flag);
    if (!notable.isEmpty()) parts << QStringLiteral("features: ") + notable.join(u' ');
    return QStringLiteral("Processor: ") +
           (parts.isEmpty() ? QStringLiteral("unknown") : parts.join(QStringLiteral(", ")));
}

QString DisplayLine() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QStringLiteral("Display: none");
    // Logical size times the pixel ratio gives device pixels: 1280x800 at ratio 2 reports
    // 2560x1600.
    const QSize size = screen->size() * screen->devicePixelRatio();
    return QString::asprintf("Display: %dx%d pixels, %d bpp", size.width(), size.height(),
                             screen->depth());
}

QString SonameVersion(const QString& fileName) {
    // "libfoo.so.6.2.1" gives "6.2.1". A name without digits after ".so." at its end, such as
    // "libfoo.so", gives an empty version.
    static const QRegularExpression version(QStringLiteral("\\.so\\.(\\d+(?:\\.\\d+)*)$"));
    const QRegularExpressionMatch m = version.match(fileName);
    return m.hasMatch() ? m.captured(1) : QString();
}

QList<TLoadedModule> LoadedModules() {
    QList<TLoadedModule> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* list = static_cast<QList<TLoadedModule>*>(data);
            // The lowest loaded segment is where the module begins.
            std::uintptr_t lowest = UINTPTR_MAX;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    lowest = std::min<std::uintptr_t>(lowest, info->dlpi_phdr[i].p_vaddr);
            if (lowest == UINTPTR_MAX) lowest = 0;
            TLoadedModule module;
            module.base = info->dlpi_addr + lowest;
            module.path = QString::fromLocal8Bit(info->dlpi_name ? info->dlpi_name : "");
            list->append(module);
            // Returning 0 keeps the loader iterating over every module.
            return 0;
        },
        &modules);
    for (TLoadedModule& module : modules) {
        if (module.path.isEmpty()) {
            // The first entry without a name is the program itself.
            if (&module == &modules.front()) {
                module.path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
                module.version =
                    QString::fromLatin1(buildinfo::kVersion) + QStringLiteral(" Rozsyl");
            }
            continue;
        }
        // A library is usually reached through its soname link; the file it
        // points to carries the full version.
        const QString real = QFileInfo(module.path).canonicalFilePath();
        // canonicalFilePath is empty when the path does not resolve to a file, so the name as
        // given is used instead.
        module.version = SonameVersion(QFileInfo(real.isEmpty() ? module.path : real).fileName());
    }
    std::sort(modules.begin(), modules.end(),
              [](const TLoadedModule& a, const TLoadedModule& b) { return a.base < b.base; });
    return modules;
}

QStringList ModuleLines() {
    QStringList lines{QStringLiteral("Loaded modules:")};
    for (const TLoadedModule& module : LoadedModules()) {
        // Hex padded to at least eight digits without cutting longer addresses: 0x400000 prints as
        // [00400000].
        lines << QStringLiteral("[%1] %2").arg(
            QString::number(quint64{module.base}, 16).rightJustified(8, u'0'),
            module.path.isEmpty() ? QStringLiteral("(unnamed)") : module.path);
        // Eleven spaces indent the version line under its module's path.
        lines << QString(11, u' ') + (module.version.isEmpty()
                                          ? QStringLiteral("(no version info)")
                                          : QStringLiteral("version ") + module.version);
    }
    return lines;
}

}  // namespace rozsyl
