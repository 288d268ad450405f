/*
 * Looks an error text up in a constant table and hands back the number paired with it. Several
 * names can share one number, so a number does not lead back to a single name. Nothing is kept
 * between calls, and the enum stays private: callers see a plain int.
 */
#include "browser/devtools/protocol/network_errors.h"

namespace devtools {

namespace {

// The values are written out because they leave here as plain ints: renumbering an entry changes
// what callers receive.
enum WebErrorStatus {
    kUnknown = 0,
    kCertificateCommonNameIsIncorrect = 1,
    kCertificateExpired = 2,
    kClientCertificateContainsErrors = 3,
    kCertificateRevoked = 4,
    kCertificateIsInvalid = 5,
    kServerUnreachable = 6,
    kTimeout = 7,
    kHttpInvalidServerResponse = 8,
    kConnectionAborted = 9,
    kConnectionReset = 10,
    kDisconnected = 11,
    kCannotConnect = 12,
    kHostNameNotResolved = 13,
    kOperationCanceled = 14,
    kRedirectFailed = 15,
    kUnexpectedError = 16,
    kValidAuthenticationCredentialsRequired = 17,
    kValidProxyAuthenticationRequired = 18,
};

struct NetworkError {
    std::string_view name;
    int status;
};

// Each name should stand here once, since the search stops at the first match. net::ERR_FAILED
// gives 16, so a failure named only in general still differs from the 0 of an unlisted name.
constexpr NetworkError kNetworkErrors[] = {
    {"net::ERR_NAME_NOT_RESOLVED", kHostNameNotResolved},
    {"net::ERR_NAME_RESOLUTION_FAILED", kHostNameNotResolved},
    {"net::ERR_ABORTED", kOperationCanceled},
    {"net::ERR_BLOCKED_BY_CLIENT", kOperationCanceled},
    {"net::ERR_TIMED_OUT", kTimeout},
    {"net::ERR_CONNECTION_TIMED_OUT", kTimeout},
    {"net::ERR_CONNECTION_REFUSED", kCannotConnect},
    {"net::ERR_CONNECTION_FAILED", kCannotConnect},
    {"net::ERR_ADDRESS_UNREACHABLE", kServerUnreachable},
    {"net::ERR_INTERNET_DISCONNECTED", kDisconnected},
    {"net::ERR_NETWORK_CHANGED", kDisconnected},
    {"net::ERR_CONNECTION_RESET", kConnectionReset},
    {"net::ERR_CONNECTION_CLOSED", kConnectionReset},
    {"net::ERR_CONNECTION_ABORTED", kConnectionAborted},
    {"net::ERR_EMPTY_RESPONSE", kHttpInvalidServerResponse},
    {"net::ERR_INVALID_RESPONSE", kHttpInvalidServerResponse},
    {"net::ERR_INVALID_HTTP_RESPONSE", kHttpInvalidServerResponse},
    {"net::ERR_TOO_MANY_REDIRECTS", kRedirectFailed},
    {"net::ERR_UNSAFE_REDIRECT", kRedirectFailed},
    {"net::ERR_CERT_COMMON_NAME_INVALID", kCertificateCommonNameIsIncorrect},
    {"net::ERR_CERT_DATE_INVALID", kCertificateExpired},
    {"net::ERR_CERT_REVOKED", kCertificateRevoked},
    {"net::ERR_CERT_AUTHORITY_INVALID", kCertificateIsInvalid},
    {"net::ERR_CERT_INVALID", kCertificateIsInvalid},
    {"net::ERR_BAD_SSL_CLIENT_AUTH_CERT", kClientCertificateContainsErrors},
    {"net::ERR_INVALID_AUTH_CREDENTIALS", kValidAuthenticationCredentialsRequired},
    {"net::ERR_PROXY_AUTH_REQUESTED", kValidProxyAuthenticationRequired},
    {"net::ERR_UNEXPECTED", kUnexpectedError},
    {"net::ERR_FAILED", kUnexpectedError},
};

}  // namespace

// The whole text has to match, prefix and case included: "net::ERR_CERT_DATE_INVALID" gives 2,
// while "ERR_CERT_DATE_INVALID" or an empty text matches no entry and gives 0.
int webErrorStatusFor(std::string_view errorText) {
    for (const NetworkError& error : kNetworkErrors)
        if (error.name == errorText) return error.status;
    return kUnknown;
}

}  // namespace devtools
