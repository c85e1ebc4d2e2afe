// A libFuzzer target for the message parser, built natively by scripts/fuzz-parser.sh: any bytes
// as a message file, read whole; the writer's output for the parsed fields read back; and the
// same bytes straight into the header, encoded-word, parameter, address and HTML paths, which a
// message reaches only behind its other parts.
#include "common/attachment_name.h"
#include "store/maildir/maildir_name.h"
#include "store/format/message_parser.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string raw((const char *)data, size);
    ParsedMessage parsed = ParseMessage(raw, PARSE_BODY | PARSE_ATTACHMENTS);
    OutgoingMessage out;
    out.from = parsed.from;
    out.to = parsed.to;
    out.subject = parsed.subject;
    out.body = parsed.body;
    for (const auto &attachment : parsed.attachments)
        out.attachments.push_back({ attachment.fileName, AttachmentData(attachment) });
    out.charset = "windows-1252";
    out.boundary = "fuzz";
    ParseMessage(ComposeMessage(out), PARSE_BODY | PARSE_ATTACHMENTS);

    DecodeHeaderText(raw);
    ParseHeaderParams(raw);
    ParseAddressList(raw);
    HtmlToText(raw);
    AttachmentFileName(raw.c_str(), 255);
    MaildirName name;
    if (SplitMaildirName(raw.substr(0, 300), name))
        MessageIdOf(name.unique);
    if (!IsReachableName(raw.substr(0, 300)))
        PlainMaildirName(raw.substr(0, 300));
    return 0;
}
