#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// How one firmware upload of a USB logger ended. The progress handler of the upload only tells
// yes/no and a number; this is the whole answer, with the reason of a failure, for the dialog
// and the diagnostics.
struct FirmwareUploadResult {
    enum class Status {
        Completed,    // every block sent and the logger answered the end of the transfer
        Unconfirmed,  // every block sent, but the end of the transfer got no answer
        Cancelled,    // stopped between blocks (cancelFwDown); the end packet still went out
        Failed,       // see failure
    };

    enum class Failure {
        None,
        NotConnected,    // the logger was gone before the upload began: nothing was sent
        FileUnreadable,  // missing, not a regular file, or could not be read
        FileEmpty,
        FileTooShort,  // fewer than the 12 bytes the announcement quotes from
        FileTooLarge,  // more blocks than the 16-bit block index can number
        BlockNotSent,  // a block failed four times
        Unplugged,     // the logger went away during the upload
        NoThread,      // the background upload could not be started
    };

    Status status = Status::Failed;
    Failure failure = Failure::None;
    QString detail;          // an English text for the diagnostics; empty when completed
    int64_t blocks = 0;      // blocks of the image (0 when the file was refused)
    int64_t blocksSent = 0;  // blocks the logger took
    std::optional<int64_t> failedBlock;  // the block that could not be sent

    // YES when every block reached the logger (whether or not it answered the end packet).
    bool allBlocksSent() const {
        return status == Status::Completed || status == Status::Unconfirmed;
    }
};
