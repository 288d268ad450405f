/*
 * Answers a request by passing its URI to answerRequest() and attaching a 200 response only when
 * the answer has a body.
 */
#include "browser/content_requests.h"

#include "content/content_server.h"

HResult serveRequest(Environment& environment, WebResourceRequestedArgs& arguments) {
    std::u16string uri;
    if (!arguments.requestUri(uri)) return kOk;
    ContentAnswer answer = answerRequest(uri);
    if (answer.body) {
        arguments.setResponse(
            environment.createWebResourceResponse(std::move(answer.body), 200, u"OK", answer.headers));
    }
    return kOk;
}
