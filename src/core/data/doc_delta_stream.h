#pragma once

#include "core/data/delta_stream.h"
#include "core/data/doc_delta_stream_core.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

template<typename Item>
struct DocDeltaStreamArgs {
    CloudPath documentPath;
    // The local box whose changes re-emit the local item.
    QString boxName;
    std::function<Item(const DocumentSnapshot &)> fromDoc;
    // The local item, or none.
    std::function<std::optional<Item>()> loadLocal;
    // Saves the remote item, given the local item read when the stream started.
    std::function<QCoro::Task<void>(Item remote, std::optional<Item> local)> saveLocal;
};

// One document as the local box and the cloud know it: the local item first, then each remote
// state (saved into the box, then delivered; none for a missing document), and the box's item
// again 150 ms after the box last changed. One listener; failures reach it as errors.
template<typename Item>
class DocDeltaStream final : public DeltaChannel<std::optional<Item>, DocDeltaStreamCore> {
    using Channel = DeltaChannel<std::optional<Item>, DocDeltaStreamCore>;

public:
    static std::shared_ptr<DocDeltaStream> create(const DeltaStreamContext &context, DocDeltaStreamArgs<Item> args)
    {
        if (!args.fromDoc || !args.loadLocal || !args.saveLocal)
            throw AppError(QStringLiteral("a document delta stream needs fromDoc, loadLocal and saveLocal"));
        std::shared_ptr<DocDeltaStream> stream(new DocDeltaStream(context, std::move(args)));
        stream->start();
        return stream;
    }

private:
    DocDeltaStream(const DeltaStreamContext &context, DocDeltaStreamArgs<Item> args)
        : Channel(context, args.documentPath, args.boxName), m_args(std::move(args))
    {
    }

    void emitLocal() override
    {
        std::optional<Item> local = m_args.loadLocal();
        if (!m_startRead) {
            m_startItem = local;
            m_startRead = true;
        }
        this->deliver(local);
    }

    QCoro::Task<void> handleDocument(DocumentSnapshot snapshot) override
    {
        QPointer<DeltaStreamBase> self(this);
        try {
            // An empty map is data here: this stream has no ghost filter.
            if (!snapshot.exists() || !snapshot.data()) {
                this->deliver(std::nullopt);
                co_return;
            }
            Item item = m_args.fromDoc(snapshot);
            const auto save = m_args.saveLocal;
            co_await save(item, m_startItem);
            if (!self)
                co_return;
            this->deliver(item);
        } catch (...) {
            if (self)
                this->deliverError(std::current_exception());
        }
    }

    void deliverFailure(std::exception_ptr error) override { this->deliverError(error); }

    DocDeltaStreamArgs<Item> m_args;
    std::optional<Item> m_startItem;
    bool m_startRead = false;
};

} // namespace norvale
