/*
 * Runs a Firestore Listen call with gRPC's blocking API on a worker thread and brings each
 * response, converted to JSON, back to the object's own thread through queued calls. Opening first
 * closes the earlier call, so at most one worker exists at a time, while the channel is built once
 * and reused. A generation number, raised by each close, ties a queued delivery to its call: the
 * worker carries a copy, and the comparison happens on the object's thread just before the signal.
 */
#include "core/cloud/firebase/firestore_listen_stream.h"

#include "core/cloud/firebase/listen_target_state.h"

#include <google/firestore/v1/firestore.grpc.pb.h>
#include <google/protobuf/util/json_util.h>
#include <grpcpp/grpcpp.h>

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

#include <thread>

Q_LOGGING_CATEGORY(lcListenStream, "norvale.firebase.listen")

using namespace Qt::StringLiterals;

namespace norvale {

namespace v1 = google::firestore::v1;

// The worker uses `context` through a raw pointer, so close() must join the thread before it
// releases this struct.
struct FirestoreListenStream::Call {
    grpc::ClientContext context;
    std::thread worker;
};

namespace {
std::shared_ptr<grpc::Channel> channelFor(const QString &host, bool plainText)
{
    grpc::ChannelArguments args;
    // A server that went away without closing the connection is noticed within seconds, so the
    // listener reconnects instead of waiting on a dead call.
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 10000);
    // With a ping after 10 s of silence and 5 s for its answer, a dead peer is noticed after about
    // 15 s.
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 5000);
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 200);
    args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 2000);
    const auto credentials = plainText ? grpc::InsecureChannelCredentials() : grpc::SslCredentials({});
    return grpc::CreateCustomChannel(host.toStdString(), credentials, args);
}
} // namespace

FirestoreListenStream::FirestoreListenStream(QString host, bool plainText, QString database, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_plainText(plainText), m_database(std::move(database))
{
}

FirestoreListenStream::~FirestoreListenStream()
{
    close();
}

void FirestoreListenStream::close()
{
    // Raised before the cancel, and even without a call, so that deliveries already queued no
    // longer match. The join below cannot take those back.
    ++m_generation;
    if (!m_call)
        return;
    // Wakes a worker blocked in Write or Read; without it the join would last as long as the
    // server kept the stream open.
    m_call->context.TryCancel();
    if (m_call->worker.joinable())
        m_call->worker.join();
    m_call.reset();
}

void FirestoreListenStream::open(const QJsonObject &request, const QString &token)
{
    close();
    if (!m_channel)
        m_channel = channelFor(m_host, m_plainText);
    // The member is a shared_ptr<void>, which keeps gRPC out of the header. The cast holds because
    // only channelFor() fills it.
    auto channel = std::static_pointer_cast<grpc::Channel>(m_channel);

    v1::ListenRequest listenRequest;
    const std::string json = QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString();
    if (const auto parsed = google::protobuf::util::JsonStringToMessage(json, &listenRequest); !parsed.ok()) {
        // Our own request not fitting the service's message is a programming error.
        qCWarning(lcListenStream) << "the listen request does not parse:" << parsed.ToString().c_str();
        // Emitted straight from open(), unlike the worker's signals, because no worker exists yet.
        Q_EMIT ended(u"internal"_s, u"The listen request does not parse"_s);
        return;
    }

    m_call = std::make_unique<Call>();
    Call *call = m_call.get();
    if (!token.isEmpty())
        call->context.AddMetadata("authorization", "Bearer " + token.toStdString());
    call->context.AddMetadata("google-cloud-resource-prefix", m_database.toStdString());
    call->context.AddMetadata("x-goog-request-params", "database=" + m_database.toStdString());

    // Read after close() has raised it: the first open() works with 1, the next with 2, and
    // whatever is still queued under 1 is dropped.
    const quint64 generation = m_generation;
    QPointer<FirestoreListenStream> self(this);
    // Every message crosses to this object's thread; one of a call closed since is dropped there.
    auto post = [self, generation](auto deliver) {
        // The destructor joins the worker, so the target object still exists whenever the worker
        // posts.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, deliver = std::move(deliver)] {
                if (self && self->m_generation == generation)
                    deliver(*self);
            },
            Qt::QueuedConnection);
    };
    call->worker = std::thread([call, channel, listenRequest = std::move(listenRequest), post] {
        auto stub = v1::Firestore::NewStub(channel);
        std::unique_ptr<grpc::ClientReaderWriter<v1::ListenRequest, v1::ListenResponse>> stream = stub->Listen(&call->context);
        if (stream->Write(listenRequest)) {
            v1::ListenResponse response;
            google::protobuf::util::JsonPrintOptions options;
            // Names come out in lower camel case, such as targetChange, the form ListenTargetState
            // looks up.
            options.preserve_proto_field_names = false;
            while (stream->Read(&response)) {
                std::string out;
                if (!google::protobuf::util::MessageToJsonString(response, &out, options).ok())
                    continue;
                const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
                post([message](FirestoreListenStream &s) { Q_EMIT s.message(message); });
            }
        }
        // Reached after a failed Write as well as after the last Read, so both endings report the
        // reason that Finish() returns.
        const grpc::Status status = stream->Finish();
        const QString code = codeFromGrpcStatus(int(status.error_code()));
        const QString text = QString::fromStdString(status.error_message());
        post([code, text](FirestoreListenStream &s) { Q_EMIT s.ended(code, text); });
    });
}

} // namespace norvale
