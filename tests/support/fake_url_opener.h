#pragma once

#include "core/shell/url_opener.h"

#include <QList>

#include <stdexcept>

namespace norvale::test {

// Records what would be handed to the system's browser and answers as told.
class FakeUrlOpener final : public UrlOpener {
public:
    enum class Answer { yes, no, fail };
    Answer answer = Answer::yes;
    QList<QUrl> opened;  // every address handed to the system

    bool openExternally(const QUrl &url) override
    {
        opened.append(url);
        if (answer == Answer::fail)
            throw std::runtime_error("no browser");
        return answer == Answer::yes;
    }
};

} // namespace norvale::test
