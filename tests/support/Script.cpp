/*
 * Builds script values through chained setters: each changes its own object and returns it by
 * reference, so calls follow one another in one expression. Nodes and Tags take child scripts by
 * value, so a tree is written from the inside out and later changes to a variable passed in do not
 * reach the parent. Faults and hooks are only stored here, not run.
 */
#include "tests/support/Script.h"

namespace scripted {

TagScript& TagScript::NamedAs(runtime::String value) {
    name = std::move(value);
    return *this;
}
TagScript& TagScript::NullName() {
    name = runtime::String();
    return *this;
}
TagScript& TagScript::FailName(Fault fault) {
    failName = std::move(fault);
    return *this;
}
TagScript& TagScript::UpdatedAt(runtime::DateTime value) {
    updateTime = value;
    return *this;
}
TagScript& TagScript::FailUpdateTime(Fault fault) {
    failUpdateTime = std::move(fault);
    return *this;
}

// Replaces the whole list, so a second call drops the children of the first.
NodeScript& NodeScript::Nodes(std::vector<NodeScript> value) {
    children = std::move(value);
    return *this;
}
NodeScript& NodeScript::Tags(std::vector<TagScript> value) {
    tags = std::move(value);
    return *this;
}
NodeScript& NodeScript::NamedAs(runtime::String value) {
    name = std::move(value);
    return *this;
}
NodeScript& NodeScript::NullName() {
    name = runtime::String();
    return *this;
}
NodeScript& NodeScript::FailName(Fault fault) {
    failName = std::move(fault);
    return *this;
}
NodeScript& NodeScript::FailNumNodes(Fault fault) {
    failNumNodes = std::move(fault);
    return *this;
}
NodeScript& NodeScript::FailNumTags(Fault fault) {
    failNumTags = std::move(fault);
    return *this;
}
// The index is not checked against children, so this may come before Nodes; a repeated index
// replaces its earlier fault.
NodeScript& NodeScript::FailNode(std::int32_t index, Fault fault) {
    failNode[index] = std::move(fault);
    return *this;
}
NodeScript& NodeScript::FailTag(std::int32_t index, Fault fault) {
    failTag[index] = std::move(fault);
    return *this;
}
// Leaves children alone: with two children, ReportNodes(3) makes index 2 one that has no child.
NodeScript& NodeScript::ReportNodes(std::int32_t count) {
    reportedNodes = count;
    return *this;
}
NodeScript& NodeScript::ReportTags(std::int32_t count) {
    reportedTags = count;
    return *this;
}
NodeScript& NodeScript::OnActiveBatches(ActiveBatchesHook hook) {
    activeBatches = std::move(hook);
    return *this;
}
NodeScript& NodeScript::OnBatchInfo(BatchInfoHook hook) {
    batchInfo = std::move(hook);
    return *this;
}

// NamedAs and NullName later change only the name, so the label still identifies the node in the
// call log.
NodeScript Node(const std::string& label) {
    NodeScript node;
    node.label = label;
    node.name = runtime::String::FromUtf8(label);
    return node;
}

TagScript Tag(const std::string& label) {
    TagScript tag;
    tag.label = label;
    tag.name = runtime::String::FromUtf8(label);
    return tag;
}

}  // namespace scripted
