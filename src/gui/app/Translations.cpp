/*
 * Installs a Qt translator for the chosen language and, under English, also routes the core's
 * texts through Qt, both undone on destruction.
 */
#include "app/Translations.h"

#include <string>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include "texts/Translation.h"

namespace {

std::string qtTranslate(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

}  // namespace

const char* const CTranslations::kEnglishFile = ":/i18n/velmora_en.qm";

CTranslations::CTranslations(ELanguage language) : m_language(language) {
    auto translator = std::make_unique<QTranslator>();
    const bool loaded =
        language == ELanguage::English
            ? translator->load(QString::fromUtf8(kEnglishFile))
            : translator->load(QStringLiteral("qtbase_ja"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Qt does not take ownership, so the member keeps the translator alive while installed. If
    // loading or installing fails it stays null, and the destructor has nothing to remove.
    if (loaded && QCoreApplication::installTranslator(translator.get())) {
        m_pTranslator = std::move(translator);
    }
    // This does not depend on the load: without a translation, QCoreApplication::translate returns
    // the source text.
    if (language == ELanguage::English) {
        Translation::SetTranslator(&qtTranslate);
    }
}

CTranslations::~CTranslations() {
    if (m_language == ELanguage::English) {
        Translation::SetTranslator(nullptr);
    }
    if (m_pTranslator) {
        QCoreApplication::removeTranslator(m_pTranslator.get());
    }
}
