#pragma once

#include <QString>

#include "updater/updatelimits.h"

namespace fv {

// Why an update check could not tell whether a newer version exists.
//   code            condition
//   Address         the feed address is empty, not http(s), or a redirect leaves http(s)
//   Network         the connection failed (host not found, refused, TLS ...)
//   HttpStatus      the server answered with a status other than 200
//   TooManyRedirects more than kMaxRedirects redirects, or a loop
//   InsecureRedirect a redirect from https to plain http
//   Timeout         no complete answer within the timeout
//   TooLarge        the answer is larger than kMaxFeedBytes
//   NotXml          the answer is not well-formed XML
//   Entities        the document declares entities (never expanded)
//   TooDeep         elements nest deeper than kMaxFeedDepth
//   NotAppcast      the document is not an RSS feed or lists no release
//   NoVersion       no release names its version
//   BadVersion      a version (the feed's or the program's) is not a dotted number
class FeedError {
 public:
  enum Code {
    Address,
    Network,
    HttpStatus,
    TooManyRedirects,
    InsecureRedirect,
    Timeout,
    TooLarge,
    NotXml,
    Entities,
    TooDeep,
    NotAppcast,
    NoVersion,
    BadVersion,
  };

  FeedError(Code code, QString message) : code_(code), message_(std::move(message)) {}
  // The errors found in more than one place, with one wording each.
  static FeedError tooLarge() {
    return {TooLarge, QStringLiteral("The feed is larger than %1 bytes.").arg(kMaxFeedBytes)};
  }
  static FeedError tooManyRedirects() {
    return {TooManyRedirects, QStringLiteral("The server redirected more than %1 times.").arg(kMaxRedirects)};
  }
  static FeedError insecureRedirect() {
    return {InsecureRedirect, QStringLiteral("The server redirected from https to plain http.")};
  }
  Code code() const { return code_; }
  // A sentence for the user and the log, without the feed's address.
  const QString& message() const { return message_; }

 private:
  Code code_;
  QString message_;
};

}  // namespace fv
