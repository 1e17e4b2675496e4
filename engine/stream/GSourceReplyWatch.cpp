#include "engine/stream/GSourceReplyWatch.h"

#include "engine/stream/GShoutCastSource.h"

namespace {

constexpr std::string_view kStatusLineStart = "HTTP/";

} // namespace

GSourceReplyWatch::GSourceReplyWatch(Lead lead)
    : m_verdict(Verdict::Pending)
    , m_bInLead(lead == Lead::ShoutcastBlock)
    , m_nRefusal(GShoutCastSource::kOk)
{
}

GSourceReplyWatch::Verdict GSourceReplyWatch::Feed(std::string_view bytes)
{
    if (m_verdict != Verdict::Pending)
        return m_verdict;
    if (m_bInLead)
        FeedLead(&bytes);
    if (m_verdict == Verdict::Pending && !m_bInLead && !bytes.empty())
        Decide(m_reply.Feed(bytes));
    return m_verdict;
}

GSourceReplyWatch::Verdict GSourceReplyWatch::End()
{
    if (m_verdict == Verdict::Pending)
        Decide(m_bInLead ? GHttpReply::Progress::Broken : m_reply.End());
    return m_verdict;
}

GSourceReplyWatch::Answer GSourceReplyWatch::Classify(const GHttpReply& reply)
{
    const int status = reply.Status();
    // A reply reads as 100 only where the go-ahead answers the request:
    // Icecast 2.5 sends its 200 only when the source ends.
    if (status == 100 || (status >= 200 && status < 300))
        return Answer::Accepted;
    if (status == 401)
        return Answer::WrongPassword;
    // Icecast says "Mountpoint in use" in the text of a 403 (2.4) or a 409
    // (2.5); the 403 also refuses for other reasons ("too many sources
    // connected").
    if ((status == 403 || status == 409) && reply.Says("in use"))
        return Answer::MountInUse;
    // Icecast before 2.4 answers a method it does not know with "400 ...
    // unknown request"; other servers with 405 or 501.
    if (status == 405 || status == 501 || (status == 400 && reply.Says("unknown")))
        return Answer::UnknownMethod;
    return Answer::Refused;
}

GSourceReplyWatch::Verdict GSourceReplyWatch::FeedFrom(GSocket& s, bool alive)
{
    if (m_verdict == Verdict::Pending)
        s.ReceiveEach([this](std::string_view piece) { return Feed(piece) == Verdict::Pending; });
    if (!alive)
        (void)End();
    return m_verdict;
}

// lead = rest-of-OK2-line *( header-line ) ( empty-line / status-line-start )
// Lines end in a line feed, a carriage return before it is allowed. A line
// that begins "HTTP/" is the answer itself (a server that sends no empty
// line first); what follows an empty line is the answer, or nothing.
void GSourceReplyWatch::FeedLead(std::string_view* pBytes)
{
    std::string_view& bytes = *pBytes;
    while (!bytes.empty() && m_bInLead) {
        const char c = bytes.front();
        bytes.remove_prefix(1);
        m_line += c;
        if (!m_bFirstLine && m_line == kStatusLineStart) {
            m_bInLead = false;
            Decide(m_reply.Feed(m_line));
            return;
        }
        if (c != '\n') {
            if (m_line.size() >= GHttpReply::kMaxLineBytes)
                m_verdict = Verdict::Done;
            if (m_verdict != Verdict::Pending)
                return;
            continue;
        }
        const bool empty = m_line == "\n" || m_line == "\r\n";
        if (!m_bFirstLine && empty)
            m_bInLead = false;
        else if (++m_nLeadLines > kMaxLeadLines)
            m_verdict = Verdict::Done;
        m_bFirstLine = false;
        m_line.clear();
        if (m_verdict != Verdict::Pending)
            return;
    }
}

void GSourceReplyWatch::Decide(GHttpReply::Progress progress)
{
    if (progress == GHttpReply::Progress::NeedMore)
        return;
    m_verdict = Verdict::Done;
    if (progress != GHttpReply::Progress::Whole)
        return;
    switch (Classify(m_reply)) {
    case Answer::Accepted:
        return;
    case Answer::WrongPassword:
        m_nRefusal = GShoutCastSource::kPasswordRefused;
        break;
    case Answer::MountInUse:
        m_nRefusal = GShoutCastSource::kMountInUse;
        break;
    case Answer::UnknownMethod:
    case Answer::Refused:
        m_nRefusal = GShoutCastSource::kRejected;
        break;
    }
    m_verdict = Verdict::Refused;
}
