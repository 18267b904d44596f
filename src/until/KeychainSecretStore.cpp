/*
 * Each keyring call builds one qtkeychain job, waits for it in run() and maps its outcome through
 * judge(), which also records in available_ whether the keyring answers; once that turns false,
 * read, write and remove return at once without a job.
 */
#include "until/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcSecrets, "quillmere.secrets")

// A key that is never written: reading it tells whether the keyring answers at all.
constexpr char kProbeKey[] = "availability-probe";
}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

KeychainSecretStore::Outcome KeychainSecretStore::run(QKeychain::Job* job) {
    // The job deletes itself once finished, also when that is after the time-out; the result is
    // shared so a late finish never writes into this frame.
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    // The loop is the connection's context, so the connection ends when run() returns and a job
    // that finishes later cannot reach the destroyed loop.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* done) {
        outcome->finished = true;
        outcome->error = done->error();
        if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome->text = reading->textData();
        loop.quit();
    });
    QTimer::singleShot(timeout_, &loop, &QEventLoop::quit);
    // Counted before the job starts, so requests that time out are counted too.
    ++requestsMade_;
    job->start();
    // A job that finishes inside start() has already set `finished`; waiting then would only run
    // until the time-out.
    if (!outcome->finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return *outcome;
}

SecretStore::Status KeychainSecretStore::judge(const Outcome& outcome) {
    if (outcome.finished && outcome.error == QKeychain::NoError) {
        available_ = true;
        return Status::Ok;
    }
    if (outcome.finished && outcome.error == QKeychain::EntryNotFound) {
        available_ = true;
        return Status::NotFound;
    }
    // Logs only on the first failure, because later calls return before reaching the keyring.
    if (available_.value_or(true))
        qCInfo(lcSecrets) << "the desktop keyring is not used:"
                          << (outcome.finished ? "error " + QString::number(outcome.error)
                                               : QStringLiteral("no answer in time"));
    available_ = false;
    return Status::Unavailable;
}

SecretStore::ReadResult KeychainSecretStore::read(const QString& key) {
    // Only a known false skips the job; an unknown state still asks the keyring.
    if (available_ == false) return {};
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    const Outcome outcome = run(job);
    const Status status = judge(outcome);
    return {status, status == Status::Ok ? outcome.text : QString()};
}

SecretStore::Status KeychainSecretStore::write(const QString& key, const QString& secret) {
    if (available_ == false) return Status::Unavailable;
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(secret);
    const Status status = judge(run(job));
    // A write that reports NotFound is treated as a failure and answered as Unavailable.
    return status == Status::NotFound ? Status::Unavailable : status;
}

SecretStore::Status KeychainSecretStore::remove(const QString& key) {
    if (available_ == false) return Status::Unavailable;
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    const Status status = judge(run(job));
    // Removing a key that is not there counts as success.
    return status == Status::NotFound ? Status::Ok : status;
}

bool KeychainSecretStore::isAvailable() {
    // Probes only while the state is unknown: the probe key is never written, so a working keyring
    // answers NotFound, which judge() takes as available.
    if (!available_) read(QString::fromLatin1(kProbeKey));
    return available_.value_or(false);
}
