// Printer back-end for a raw TCP printer (AppSocket, port 9100): connected
// when the status is first asked, ready exactly while connected. A held
// page is one connection, closed after the page. Many
// printers close an idle connection, so before each line the back-end sees
// whether the printer has closed it and connects again; a line is never
// sent into a closed connection, and never sent twice.
//
// TCP says no more than that the printer's network stack took the bytes,
// so that is what a line waits for: the send buffer is kept at its minimum,
// and before the next line and at the end of every form every byte sent
// must be acknowledged (SIOCOUTQ reaches 0). The kernel reports each
// acknowledged send as an event on the socket's error queue (a TX_ACK
// timestamp), so the wait wakes the moment the printer's ack comes; where
// the option is refused, the count is looked at after doubling pauses. The form ends with a clean
// close, so a printer that drops the connection instead (a reset) after
// the last line is a write fault, not a success. Every wait also ends at a
// note (Ctrl-Break, a termination signal); a printer that never takes its
// bytes blocks, as a jammed one would, until the user ends the program.
#include <fcntl.h>
#include <linux/net_tstamp.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/monotonic_clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/note_wait.h"
#include "platform/printer.h"
#include "printer/backends/printer_socket_lookup.h"
#include "printer/printer_backends.h"

// How long one attempt to connect may take, over all addresses of the host.
int socketConnectLimitMs = 3000;
bool socketAckEventsAllowed = true;

namespace {

// The bound on connecting: the target's contimeout, else the default.
int ConnectLimitMs() {
    int given = ConfiguredPrinter().connectLimitMs;
    return given > 0 ? given : socketConnectLimitMs;
}

// Without acknowledgement events the count is looked at again after a
// pause that doubles up to the longest. With them, the longest pause still
// bounds each wait, so an event the kernel never queued costs that much.
constexpr int kFirstAckPauseMs = 1;
constexpr int kLongestAckPauseMs = 50;

// An event on the error queue each time the last byte of a send has been
// acknowledged; only the event is wanted, not the time in it.
constexpr int kAckEventFlags =
    SOF_TIMESTAMPING_TX_ACK | SOF_TIMESTAMPING_OPT_ID | SOF_TIMESTAMPING_OPT_TSONLY;

// The connection to the printer.
struct PrinterSocket {
    char host[256] = {};       // name or address, without brackets
    char port[8] = {};         // decimal
    int fd = -1;               // connected non-blocking socket, or -1
    bool lineStarted = false;  // a write of the current PrintLine/PrintByte went out
    bool ackEvents = false;    // the connection reports acknowledgements as events
};

PrinterSocket printer;

// What the printer has done with its end of the connection.
enum class PeerState { kOpen, kClosed, kReset };

// Closes the connection, if there is one.
void Disconnect() {
    if (printer.fd >= 0) close(printer.fd);
    printer.fd = -1;
}

// Waits on the connection for events or a note; a note ends the program
// here, with the connection closed. An acknowledgement event wakes it too.
DescriptorWait WaitOnPrinter(short events, int timeoutMs) {
    DescriptorWait result = WaitForDescriptor(printer.fd, events, timeoutMs);
    if (result == DescriptorWait::kNoted) {
        Disconnect();
        ActOnConsoleNotes();
    }
    return result;
}

// Asks the kernel for acknowledgement events on a new connection; false
// where it refuses (the waits then poll).
bool AskForAckEvents(int fd) {
    if (!socketAckEventsAllowed) return false;
    int flags = kAckEventFlags;
    return setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags) == 0;
}

// Reads the acknowledgement events off the error queue and drops them;
// left there, they would wake every later wait at once. Up to a batch in
// one call: a line's wait finds one or two.
void DrainAckEvents() {
    if (!printer.ackEvents) return;
    constexpr unsigned kBatch = 8;
    for (;;) {
        alignas(cmsghdr) char control[kBatch][128];
        mmsghdr messages[kBatch] = {};
        for (unsigned i = 0; i < kBatch; ++i) {
            messages[i].msg_hdr.msg_control = control[i];
            messages[i].msg_hdr.msg_controllen = sizeof control[i];
        }
        int got = recvmmsg(printer.fd, messages, kBatch, MSG_ERRQUEUE | MSG_DONTWAIT, nullptr);
        if (got < 0 && errno == EINTR) continue;
        if (got < static_cast<int>(kBatch)) return;  // drained (EAGAIN)
    }
}

// After a wait, which an error on the connection ends as POLLERR: a socket
// error (a reset, a give-up) is returned as its errno, read before the
// error queue; the acknowledgement events are drained. 0 when the
// connection is sound.
int TakeSocketEvents() {
    int err = 0;
    socklen_t length = sizeof err;
    if (getsockopt(printer.fd, SOL_SOCKET, SO_ERROR, &err, &length) == 0 && err != 0) return err;
    DrainAckEvents();
    return 0;
}

// Connects to one address before deadlineMs; returns the socket, or -1
// with errno saying why.
int ConnectTo(const LookupAddress* address, long long deadlineMs) {
    int fd = socket(address->family, address->socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address->protocol);
    if (fd < 0) return -1;
    // The least the kernel allows (about 4.5 KB): what waits unacknowledged
    // in the kernel is what a printer that stops reading could lose.
    int least = 1;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &least, sizeof least);
    int result = connect(fd, reinterpret_cast<const sockaddr*>(&address->address), address->length);
    if (result < 0 && errno == EINPROGRESS) {
        DescriptorWait wait = WaitForDescriptor(
            fd, POLLOUT, static_cast<int>(std::max(0LL, deadlineMs - MonotonicMs())));
        if (wait == DescriptorWait::kNoted) {
            close(fd);
            ActOnConsoleNotes();
            return -1;  // only while a failure is being reported
        }
        int err = ETIMEDOUT;
        socklen_t length = sizeof err;
        if (wait == DescriptorWait::kReady) getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length);
        result = err == 0 ? 0 : -1;
        errno = err;
    }
    if (result < 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    // Each line goes out at once, not held back for the printer's ack.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    printer.ackEvents = AskForAckEvents(fd);
    return fd;
}

// Connects afresh, trying the host's addresses in turn; true when connected.
bool Connect() {
    Disconnect();
    // The lookup and the connect share the one bound.
    long long deadline = MonotonicMs() + ConnectLimitMs();
    LookupAnswer answer{};
    LookupResult found = LookUpSocketHost(printer.host, printer.port, deadline, &answer);
    if (found == LookupResult::kNoAnswer) {
        NotePrinterNotReady("no answer from the name server for %s", printer.host);
        return false;
    }
    if (found == LookupResult::kUnknown) {
        NotePrinterNotReady("Cannot find the printer's host %s.", printer.host);
        return false;
    }
    int err = ETIMEDOUT;
    for (int i = 0; i < answer.count && printer.fd < 0; ++i) {
        printer.fd = ConnectTo(&answer.addresses[i], deadline);
        if (printer.fd < 0) err = errno;
    }
    if (printer.fd < 0 && err == ETIMEDOUT) {
        NotePrinterNotReady("%s port %s did not answer within %d s.", printer.host, printer.port,
                            ConnectLimitMs() / 1000);
    } else if (printer.fd < 0 && err == ECONNREFUSED) {
        NotePrinterNotReady("%s refused the connection on port %s.", printer.host, printer.port);
    } else if (printer.fd < 0) {
        NotePrinterNotReady("Cannot connect to %s port %s: %s.", printer.host, printer.port,
                            SystemErrorWords(err));
    }
    return printer.fd >= 0;
}

// Sees, without waiting, whether the printer has closed or reset the
// connection. Whatever the printer sent back is read and dropped: the
// program has no use for it, and it would hide a close behind it.
PeerState CheckPeer() {
    unsigned char scratch[512];
    for (int reads = 0; reads < 128; ++reads) {
        ssize_t count = recv(printer.fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (count == 0) return PeerState::kClosed;
        if (count < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return PeerState::kOpen;
            return PeerState::kReset;
        }
    }
    return PeerState::kOpen;  // a chatty printer, but still there
}

// True when the kernel has given the connection up (after a reset).
bool ConnectionIsGone() {
    tcp_info info{};
    socklen_t length = sizeof info;
    return getsockopt(printer.fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
           info.tcpi_state == TCP_CLOSE;
}

// Waits until the printer's end has acknowledged every byte sent. The
// printer's close does not end the wait, as a half-closed connection still
// takes bytes; its reset is a write fault. Returns the printer's state.
// The printer's end is looked at once the count is 0 and after each wait
// (a close or a reset ends the wait too), not while nothing has happened.
// Events of sends acknowledged before the look stay queued: the next wait
// wakes on them at once and drains them, so none is waited for in vain.
int WaitUntilAcknowledged(PeerState* peer) {
    int pauseMs = printer.ackEvents ? kLongestAckPauseMs : kFirstAckPauseMs;
    bool waited = false;
    *peer = PeerState::kOpen;
    for (;;) {
        int unacknowledged = 0;
        if (ioctl(printer.fd, SIOCOUTQ, &unacknowledged) < 0) {
            Disconnect();
            return kErrorWriteFault;
        }
        if (unacknowledged == 0 || waited) {
            *peer = CheckPeer();
            if (*peer == PeerState::kReset) {
                Disconnect();
                return kErrorWriteFault;
            }
            if (unacknowledged == 0) return 0;
        }
        // A printer that closed and then refused what came after: the
        // refusal reads as the close, but the connection is gone.
        if (*peer == PeerState::kClosed && ConnectionIsGone()) {
            Disconnect();
            return kErrorWriteFault;
        }
        // Once the printer has closed, its end reads ready for ever: wait
        // for the error or hang-up of a reset alone.
        short events = *peer == PeerState::kClosed ? 0 : POLLIN;
        WaitOnPrinter(events, pauseMs);
        if (TakeSocketEvents() != 0) {
            Disconnect();
            return kErrorWriteFault;
        }
        waited = true;
        pauseMs = pauseMs * 2 > kLongestAckPauseMs ? kLongestAckPauseMs : pauseMs * 2;
    }
}

// The back-end's open: remembers where the printer is; connects later.
int OpenSocket(const char* target) {
    Disconnect();
    printer.lineStarted = false;
    int port = 0;
    if (!SplitSocketTarget(target, printer.host, sizeof printer.host, &port)) return kErrorNotReady;
    std::snprintf(printer.port, sizeof printer.port, "%d", port);
    return 0;
}

// Ready exactly when connected; a closed or reset connection is made again.
uint8_t SocketStatus() {
    if (printer.fd >= 0 && CheckPeer() == PeerState::kOpen) return kStatusReady;
    return Connect() ? kStatusReady : kStatusUnreachable;
}

// Sends bytes. Before the first bytes of a line, everything sent before
// must be acknowledged and the connection seen open: a connection that the
// printer closed is made again; one that it reset is a write fault, as the
// printer may have lost what it was sent.
int WriteSocket(const unsigned char* bytes, int count) {
    if (!printer.lineStarted) {
        PeerState peer = PeerState::kClosed;
        if (printer.fd >= 0) {
            if (int error = WaitUntilAcknowledged(&peer); error != 0) return error;
        }
        if (peer == PeerState::kClosed && !Connect()) return kErrorNotReady;
        printer.lineStarted = true;
    }
    while (count > 0) {
        ssize_t sent = send(printer.fd, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitOnPrinter(POLLOUT, -1);
            if (TakeSocketEvents() != 0) {
                Disconnect();
                return kErrorWriteFault;
            }
            continue;
        }
        if (sent <= 0) {
            Disconnect();
            return kErrorWriteFault;
        }
        bytes += sent;
        count -= static_cast<int>(sent);
    }
    return 0;
}

// Ends one PrintLine or PrintByte: the next write begins a line.
int FinishSocketLine() {
    printer.lineStarted = false;
    return 0;
}

// Ends a form: every byte acknowledged, then a clean close. The printer is
// given printerAnswerLimitMs to close its end after ours; a reset meanwhile
// means it did not take everything.
int EndSocketForm() {
    printer.lineStarted = false;
    if (printer.fd < 0) return 0;
    PeerState peer = PeerState::kOpen;
    if (int error = WaitUntilAcknowledged(&peer); error != 0) return error;
    shutdown(printer.fd, SHUT_WR);
    long long deadline = MonotonicMs() + printerAnswerLimitMs;
    while (peer != PeerState::kClosed) {
        long long left = deadline - MonotonicMs();
        if (left <= 0 || WaitOnPrinter(POLLIN, static_cast<int>(left)) == DescriptorWait::kTimedOut)
            break;
        if (TakeSocketEvents() != 0) {
            Disconnect();
            return kErrorWriteFault;
        }
        peer = CheckPeer();
        if (peer == PeerState::kReset) {
            Disconnect();
            return kErrorWriteFault;
        }
    }
    Disconnect();
    return 0;
}

// A held page goes out on the connection the readiness check made (or a
// new one) and the connection is closed after it, which ends the job on a
// page printer: cleanly, once the printer has acknowledged the whole page.
int SendSocketPage(const PrinterPage& page) {
    printer.lineStarted = false;
    int error = WriteSocket(page.bytes, page.count);
    if (error != 0) {
        Disconnect();
        return error;
    }
    return EndSocketForm();
}

}  // namespace

namespace {

// Why a host name is refused, or null when it is taken.
const char* HostNameFault(const char* start, const char* end, size_t hostSize) {
    size_t length = static_cast<size_t>(end - start);
    if (length == 0) return "the host is missing";
    if (length >= hostSize) return "the host name is too long";
    for (const char* c = start; c < end; ++c) {
        if (*c == '/') return "a path after the host is not taken";
        if (*c == '@') return "a user name before the host is not taken";
        if (*c <= ' ' || *c == '?' || *c == '#' || *c == 0x7F)
            return "the host name has a character no host name has";
    }
    return nullptr;
}

// Reads the port after its ':'; why it is refused, or null when taken.
const char* ReadPort(const char* digits, int* port) {
    if (*digits == '\0') return "the port is missing after the ':'";
    int value = 0;
    size_t count = 0;
    for (const char* c = digits; *c != '\0'; ++c, ++count) {
        if (*c < '0' || *c > '9') return "the port is not a number";
        if (count < 5) value = value * 10 + (*c - '0');
    }
    if (count > 5 || value < 1 || value > 65535) return "the port is out of range (1 to 65535)";
    *port = value;
    return nullptr;
}

}  // namespace

bool SplitSocketTarget(const char* text, char* host, size_t hostSize, int* port,
                       const char** reason) {
    const char* ignored = nullptr;
    if (reason == nullptr) reason = &ignored;
    const char* hostStart = text;
    const char* hostEnd = nullptr;
    const char* rest = nullptr;
    if (*text == '[') {
        hostStart = text + 1;
        hostEnd = std::strchr(hostStart, ']');
        *reason = "the ']' after the IPv6 address is missing";
        if (hostEnd == nullptr) return false;
        rest = hostEnd + 1;
        *reason = "only :PORT may follow the IPv6 address";
        if (*rest != '\0' && *rest != ':') return false;
    } else {
        hostEnd = std::strchr(text, ':');
        if (hostEnd == nullptr) hostEnd = text + std::strlen(text);
        rest = hostEnd;
    }
    *reason = HostNameFault(hostStart, hostEnd, hostSize);
    if (*reason != nullptr) return false;
    *port = kDefaultSocketPort;
    if (*rest == ':') {
        *reason = ReadPort(rest + 1, port);
        if (*reason != nullptr) return false;
    }
    std::memcpy(host, hostStart, static_cast<size_t>(hostEnd - hostStart));
    host[hostEnd - hostStart] = '\0';
    return true;
}

const PrinterBackend printerSocketBackend = {
    .open = OpenSocket,
    .write = WriteSocket,
    .finish = FinishSocketLine,
    .status = SocketStatus,
    .sendPage = SendSocketPage,
    .endForm = EndSocketForm,
};
