#include "i18n/languagefile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <utility>
#include <vector>

#include "platform/textcodec.h"

namespace rozsyl {

namespace {

// Language files are a few kilobytes; anything far bigger is not one.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

bool IsXmlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// The encoding named by the XML declaration at the start of `bytes`, lower
// case; empty when there is no declaration or it names none.
QByteArray DeclaredEncoding(QByteArrayView bytes) {
    if (!bytes.startsWith("<?xml")) return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0) return {};
    static const QRegularExpression encoding(
        QStringLiteral("\\sencoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._-]*)\\1"));
    const QRegularExpressionMatch m =
        encoding.match(QString::fromLatin1(bytes.first(end).data(), end));
    return m.hasMatch() ? m.captured(2).toLatin1().toLower() : QByteArray();
}

// The named character reference `name` (without "&" and ";"), or nothing for
// an entity that is not one of the five XML predefines.
std::optional<QString> PredefinedEntity(QStringView name) {
    if (name == u"amp") return QStringLiteral("&");
    if (name == u"lt") return QStringLiteral("<");
    if (name == u"gt") return QStringLiteral(">");
    if (name == u"quot") return QStringLiteral("\"");
    if (name == u"apos") return QStringLiteral("'");
    return std::nullopt;
}

// The character of a numeric reference body ("#65", "#x41"), or nothing when
// it does not name a character.
std::optional<QString> CharacterReference(QStringView body) {
    bool ok = false;
    uint code = 0;
    if (body.startsWith(u"#x")) {
        code = body.mid(2).toUInt(&ok, 16);
    } else if (body.startsWith(u"#")) {
        code = body.mid(1).toUInt(&ok, 10);
    }
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    const char32_t c = code;
    return QString::fromUcs4(&c, 1);
}

struct RawAttribute {
    QStringView name;
    QStringView value;
};

// The attributes of the start tag that ends just before `end` in `text`, as
// written. The XML reader has checked the tag already; an attribute value
// cannot hold "<", so the tag starts at the last "<" before `end`.
std::vector<RawAttribute> RawAttributes(QStringView text, qsizetype end) {
    std::vector<RawAttribute> result;
    if (end <= 0 || end > text.size()) return result;
    const qsizetype start = text.first(end).lastIndexOf(u'<');
    if (start < 0) return result;
    const QStringView tag = text.sliced(start + 1, end - start - 1);
    qsizetype i = 0;
    while (i < tag.size() && !IsXmlSpace(tag[i]) && tag[i] != u'/' && tag[i] != u'>') ++i;
    for (;;) {
        while (i < tag.size() && IsXmlSpace(tag[i])) ++i;
        if (i >= tag.size() || tag[i] == u'/' || tag[i] == u'>') break;
        const qsizetype nameStart = i;
        while (i < tag.size() && !IsXmlSpace(tag[i]) && tag[i] != u'=') ++i;
        const QStringView name = tag.sliced(nameStart, i - nameStart);
        while (i < tag.size() && IsXmlSpace(tag[i])) ++i;
        if (i >= tag.size() || tag[i] != u'=') break;
        ++i;
        while (i < tag.size() && IsXmlSpace(tag[i])) ++i;
        if (i >= tag.size() || (tag[i] != u'"' && tag[i] != u'\'')) break;
        const QChar quote = tag[i++];
        const qsizetype close = tag.indexOf(quote, i);
        if (close < 0) break;
        result.push_back({name, tag.sliced(i, close - i)});
        i = close + 1;
    }
    return result;
}

QString Located(const QXmlStreamReader& reader, const QString& why) {
    return QStringLiteral("line %1, column %2: %3")
        .arg(reader.lineNumber())
        .arg(reader.columnNumber())
        .arg(why);
}

}  // namespace

ELanguageFileError::ELanguageFileError(const QString& fileName, const QString& why)
    : std::runtime_error(
          (QStringLiteral("The language file %1 cannot be used: %2").arg(fileName, why))
              .toStdString()),
      fileName_(fileName) {}

QString DecodeLanguageFileText(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        return decoder(bytes.sliced(2));
    }
    // A byte-order mark of UTF-8 is honoured by DecodeText, whatever the
    // declaration says.
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        const QByteArray declared = DeclaredEncoding(bytes);
        if (declared == "windows-1250" || declared == "cp1250" || declared == "x-cp1250") {
            return FromWindows1250(bytes);
        }
        if (!declared.isEmpty() && declared != "utf-8" && declared != "utf8" &&
            declared != "us-ascii" && !declared.startsWith("utf-16")) {
            QStringDecoder decoder(declared.constData());
            if (decoder.isValid()) {
                QString text = decoder(bytes);
                if (!decoder.hasError()) return text;
            }
        }
        // An encoding this platform does not know, UTF-8, or a UTF-16
        // declaration written in 8-bit characters: the bytes decide.
    }
    return DecodeText(bytes).text;
}

QString DecodeAttributeValue(QStringView raw, bool* ok) {
    if (ok) *ok = true;
    QString value;
    value.reserve(raw.size());
    QChar lastBlank;  // the blank last written from the file's own text
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QChar c = raw[i];
        if (c == u'&') {
            const qsizetype semicolon = raw.indexOf(u';', i + 1);
            const QStringView body =
                semicolon < 0 ? QStringView() : raw.sliced(i + 1, semicolon - i - 1);
            std::optional<QString> decoded =
                body.startsWith(u'#') ? CharacterReference(body) : PredefinedEntity(body);
            if (!decoded) {
                if (ok) *ok = false;
                value += c;
                continue;
            }
            value += *decoded;
            lastBlank = QChar();
            i = semicolon;
            continue;
        }
        if (c == u'\r') c = u'\n';
        if (IsBlank(c)) {
            if (c == lastBlank) continue;
            lastBlank = c;
        } else {
            lastBlank = QChar();
        }
        value += c;
    }
    return value;
}

LangElement ParseLanguageDocument(const QString& text, const QString& fileName) {
    QXmlStreamReader reader(text);
    // Language files use no namespaces; a prefix is just part of a name.
    reader.setNamespaceProcessing(false);
    std::vector<LangElement> open;
    std::optional<LangElement> root;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The tree is freed recursively: a file nested thousands of levels
            // deep would overflow the stack, so it is refused here.
            if (open.size() >= kMaxLanguageFileDepth) {
                throw ELanguageFileError(
                    fileName, Located(reader, QStringLiteral("its elements are nested deeper "
                                                             "than %1 levels.")
                                                  .arg(kMaxLanguageFileDepth)));
            }
            LangElement element;
            element.name = reader.qualifiedName().toString();
            const std::vector<RawAttribute> raw =
                RawAttributes(text, static_cast<qsizetype>(reader.characterOffset()));
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                const QStringView name = attribute.qualifiedName();
                QString value = attribute.value().toString();
                for (const RawAttribute& written : raw) {
                    if (written.name != name) continue;
                    bool ok = false;
                    QString decoded = DecodeAttributeValue(written.value, &ok);
                    if (ok) value = std::move(decoded);
                    break;
                }
                element.attributes.emplace_back(name.toString(), std::move(value));
            }
            open.push_back(std::move(element));
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            LangElement done = std::move(open.back());
            open.pop_back();
            if (open.empty()) {
                root = std::move(done);
            } else {
                open.back().children.push_back(std::move(done));
            }
        }
    }
    if (reader.hasError())
        throw ELanguageFileError(fileName, Located(reader, reader.errorString()));
    if (!root) throw ELanguageFileError(fileName, QStringLiteral("it has no root element."));
    return std::move(*root);
}

LangElement ReadLanguageFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw ELanguageFileError(fileName, file.errorString());
    if (file.size() > kMaxFileSize) {
        throw ELanguageFileError(fileName,
                                 QStringLiteral("it is too large to be a language file."));
    }
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw ELanguageFileError(fileName, file.errorString());
    if (bytes.size() > kMaxFileSize) {
        throw ELanguageFileError(fileName,
                                 QStringLiteral("it is too large to be a language file."));
    }
    return ParseLanguageDocument(DecodeLanguageFileText(bytes), fileName);
}

}  // namespace rozsyl
