/*
 * Turns JSON text into a request and runs a single transform on it, with either the adapter for a
 * shape or one the caller passes in. Parse and stage failures become non-fatal gtest expectations.
 * The caller then still gets a body: a default-constructed one when parsing failed, or the body as
 * the stage left it.
 */
#include "support/stage_harness.h"

#include <gtest/gtest.h>

#include <utility>

#include "json/parse.h"
#include "json/print.h"

namespace quarnex_test {

using quarnex_core::Provider;
using quarnex_core::Result;
using quarnex_core::Status;
using quarnex_core::ir::Request;
namespace json = quarnex_core::json;

Request request_of(std::string_view body, Provider shape) {
  Request request;
  Result<json::Value> parsed = json::parse(body);
  EXPECT_TRUE(parsed.ok()) << body << ": " << (parsed.ok() ? "" : parsed.error().full());
  // On a parse error the body stays default-constructed, but the provider is still set and the
  // request returned.
  if (parsed.ok()) request.body = std::move(*parsed);
  request.provider = shape;
  return request;
}

namespace {

json::Value applied(const quarnex_core::gate::Transform& stage, Request request,
                    const quarnex_core::provider::Provider& adapter) {
  // The request arrives by value, so the stage edits this local copy, and its body can be moved
  // out afterwards without touching the caller's data.
  const Status status = stage.apply(request, adapter);
  EXPECT_TRUE(status.ok()) << stage.name() << ": " << (status.ok() ? "" : status.error().full());
  return std::move(request.body);
}

}  // namespace

json::Value apply_stage(const quarnex_core::gate::Transform& stage, std::string_view body, Provider shape) {
  return applied(stage, request_of(body, shape), quarnex_core::provider::adapter_for(shape));
}

json::Value apply_stage(const quarnex_core::gate::Transform& stage, std::string_view body,
                        const quarnex_core::provider::Provider& adapter) {
  // The request takes request_of's default shape, so its provider need not match the adapter the
  // test supplies.
  return applied(stage, request_of(body), adapter);
}

std::string run_stage(const quarnex_core::gate::Transform& stage, std::string_view body, Provider shape) {
  return json::to_compact(apply_stage(stage, body, shape));
}

}  // namespace quarnex_test
