#pragma once

#include <memory>

#include "texts/Language.h"

class QTranslator;

// The window's language, installed while this lives: under English the
// program's translation (velmora_en.qm, compiled in), under Japanese Qt's own
// Japanese texts (qtbase_ja, from the system's Qt translations), so that the
// standard buttons ("はい", "いいえ", "キャンセル") and the file dialogs speak
// the language of the rest of the program. The core's marked texts
// (Translation::Translate) go through QCoreApplication::translate meanwhile.
// Needs a QCoreApplication.
class CTranslations {
public:
    explicit CTranslations(ELanguage language);
    ~CTranslations();
    CTranslations(const CTranslations&) = delete;
    CTranslations& operator=(const CTranslations&) = delete;

    [[nodiscard]] ELanguage GetLanguage() const { return m_language; }

    // The resource path of the English translation.
    static const char* const kEnglishFile;

private:
    ELanguage m_language;
    std::unique_ptr<QTranslator> m_pTranslator;  // null when none could be loaded
};
