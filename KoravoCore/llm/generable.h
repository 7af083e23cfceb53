// A type that a language model can be asked to produce: a name, a JSON schema of its form, and a way
// to build it from the JSON the model generated.
#pragma once

#include "KoravoCore/llm/json_value.h"

#include <concepts>
#include <functional>
#include <optional>
#include <string>

namespace koravo {

template <typename T>
concept Generable = requires(const JSONValue& content) {
  { T::generableName() } -> std::convertible_to<std::string>;
  { T::generationSchema() } -> std::convertible_to<JSONValue>;
  { T::fromGeneratedContent(content) } -> std::same_as<std::optional<T>>;
};

// A Generable type without its static type: `build` keeps the value and says whether the content fit.
struct GenerableType {
  std::string name;  // unqualified
  JSONValue schema;
  std::function<bool(const JSONValue&)> build;

  template <Generable T>
  static GenerableType of(std::optional<T>& out) {
    return GenerableType{T::generableName(), T::generationSchema(), [&out](const JSONValue& content) {
                           out = T::fromGeneratedContent(content);
                           return out.has_value();
                         }};
  }
};

}  // namespace koravo
