// Language files are downloaded from anywhere. Whatever the bytes, reading
// them either gives a document no deeper than the reader allows, whose
// lookups answer, or a clear error.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "fuzzcheck.h"
#include "i18n/languagefile.h"
#include "i18n/preklad.h"

using namespace rozsyl;

namespace {

// The depth of the tree below `element`, itself counting as 1; checks on the
// way that every element has a name.
std::size_t Depth(const LangElement& element) {
    FUZZ_CHECK(!element.name.isEmpty());
    std::size_t deepest = 0;
    for (const LangElement& child : element.children) {
        const std::size_t d = Depth(child);
        if (d > deepest) deepest = d;
    }
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = DecodeLanguageFileText(fuzz::Bytes(data, size));
    LangElement root;
    try {
        root = ParseLanguageDocument(text, QStringLiteral("fuzz.xml"));
    } catch (const ELanguageFileError& e) {
        FUZZ_CHECK(e.Message().contains(QStringLiteral("fuzz.xml")));
        return 0;
    }
    FUZZ_CHECK(Depth(root) <= kMaxLanguageFileDepth);

    // The engine answers every lookup from the document, as at start-up.
    TPreklad preklad;
    preklad.SetDocument(QStringLiteral("fuzz.xml"), root);
    (void)preklad.WhatApp();
    (void)preklad.SampleText();
    for (const LangElement& section : root.children) {
        for (const LangElement& key : section.children) {
            const std::optional<QString> value = key.Attribute(QStringLiteral("value"));
            // The first key of that name in the first section of that name
            // answers; for the first ones that is this one.
            if (root.Child(section.name) == &section && section.Child(key.name) == &key) {
                FUZZ_CHECK(preklad.LangString(key.name, section.name) == value.value_or(QString()));
            }
        }
    }
    return 0;
}
