// Converting a page-scroll's worth of Slack messages (10,000, a mix as a busy workspace
// sends them: plain texts with mentions, links and emoji, rich-text blocks with lists and
// styles, link unfurls, code and quotes, join notices) to message HTML. The budget is
// 100 ms for all of them; the raw baseline escapes the same texts once, a measure of this
// machine, and the conversion is reported as a multiple of it.

#include "app/features/chat/data/format/slack_markup_p.h"
#include "app/features/chat/data/format/slack_message_html.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace quorin;

namespace {

constexpr int kMessages = 10'000;

const char *const kTemplates[] = {
    R"({"type":"message","user":"U%1","text":"Morning <@U%2>! The Q3 deck is up: <https://docs.example.com/d/%3|board deck> :eyes: can you check the revenue slide before 2?"})",
    R"({"type":"message","user":"U%1","text":"Deploy of *api-%3* went out :white_check_mark: — see https://ci.example.com/runs/%3 and ping <!here> if anything looks off"})",
    R"({"type":"message","user":"U%1","text":"&gt; we should drop the legacy exporter\nAgreed, `exporter_v1` has had no traffic since March. _Let's_ do it next sprint ~maybe~"})",
    R"({"type":"message","user":"U%1","text":"thanks!! :tada: :tada: :partyparrot:"})",
    R"({"type":"message","user":"U%1","text":"hey","blocks":[{"type":"rich_text","block_id":"a%3","elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"Notes from the design review with "},{"type":"user","user_id":"U%2"},{"type":"text","text":":\n"}]},{"type":"rich_text_list","style":"bullet","indent":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"Ship the new onboarding","style":{"bold":true}}]},{"type":"rich_text_section","elements":[{"type":"text","text":"Move settings under "},{"type":"channel","channel_id":"C%4"}]}]},{"type":"rich_text_list","style":"ordered","indent":1,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"copy by Friday "},{"type":"emoji","name":"memo","unicode":"1f4dd"}]}]}]}]})",
    R"({"type":"message","user":"U%1","text":"x","blocks":[{"type":"rich_text","block_id":"b%3","elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"Can "},{"type":"usergroup","usergroup_id":"S%5"},{"type":"text","text":" look at "},{"type":"link","url":"https://tracker.example.com/T-%3","text":"T-%3"},{"type":"text","text":" today? It blocks the release","style":{"italic":true}}]},{"type":"rich_text_quote","elements":[{"type":"text","text":"Customers on the EU cluster see 502s after login"}]}]}]})",
    R"({"type":"message","user":"U%1","text":"y","blocks":[{"type":"rich_text","block_id":"c%3","elements":[{"type":"rich_text_section","elements":[{"type":"emoji","name":"rocket","unicode":"1f680"}]}]}]})",
    R"({"type":"message","user":"U%1","text":"<https://news.example.com/story/%3>","attachments":[{"service_name":"Example News","service_icon":"https://news.example.com/favicon.png","title":"Harbor raises its Series B","title_link":"https://news.example.com/story/%3","text":"The logistics start-up will hire 40 engineers this year.","color":"1d9bd1","from_url":"https://news.example.com/story/%3"}]})",
    R"({"type":"message","user":"U%1","text":"```SELECT count(*) FROM orders WHERE created_at > now() - interval '1 day';```\nreturns 12k, expected ~9k <@U%2>"})",
    R"({"type":"message","user":"U%1","subtype":"channel_join","text":"<@U%1> has joined the channel","blocks":[]})",
};
const int kShares[] = {20, 10, 8, 7, 15, 12, 8, 10, 6, 4}; // per 100 messages

// The template with %1 … %5 replaced by their values (QString::arg would number the
// placeholders a template lacks differently and warn about each of them).
QString filled(const char *text, const QStringList &values)
{
    QString json = QString::fromUtf8(text);
    for (qsizetype i = values.size(); i >= 1; --i)
        json.replace(QLatin1Char('%') + QString::number(i), values.at(i - 1));
    return json;
}

struct Workspace {
    QList<MessageMemberEntity> members;
    QList<MessageGroupEntity> groups;
    QList<MessageChannelEntity> channels;
    QList<MessageEmojiEntity> emojis;
    QList<SlackMessageEntity> messages;

    Workspace()
    {
        const QStringList names{QStringLiteral("Ann Lee"), QStringLiteral("Bo Chen"), QStringLiteral("Carla Diaz"),
                                QStringLiteral("Dev Patel"), QStringLiteral("Emma Novak")};
        for (int i = 0; i < 60; ++i) {
            MessageMemberEntity member;
            member.slackMember.id = QStringLiteral("U%1").arg(i);
            member.slackMember.name = QStringLiteral("user%1").arg(i);
            member.slackMember.profile = SlackMessageMemberProfileEntity{};
            member.slackMember.profile->realName = names.at(i % names.size()) + QString::number(i / names.size());
            members.append(member);
        }
        for (int i = 0; i < 12; ++i) {
            MessageGroupEntity group;
            group.slackGroup.id = QStringLiteral("S%1").arg(i);
            group.slackGroup.handle = QStringLiteral("team-%1").arg(i);
            groups.append(group);
        }
        for (int i = 0; i < 40; ++i) {
            MessageChannelEntity channel;
            channel.slackChannel = SlackMessageChannelEntity{};
            channel.slackChannel->id = QStringLiteral("C%1").arg(i);
            channel.slackChannel->name = QStringLiteral("project-%1").arg(i);
            channel.teamId = QStringLiteral("T1");
            channel.meId = QStringLiteral("U0");
            channels.append(channel);
        }
        for (int i = 0; i < 25; ++i)
            emojis.append(MessageEmojiEntity{SlackMessagEmojiEntity{
                i == 0 ? QStringLiteral("partyparrot") : QStringLiteral("custom%1").arg(i),
                QStringLiteral("https://emoji.example.com/%1.gif").arg(i)}});
        for (int n = 0; n < kMessages; ++n) {
            int slot = n % 100, kind = 0;
            while (slot >= kShares[kind])
                slot -= kShares[kind++];
            const QString json = filled(kTemplates[kind], {QString::number(n % 60), QString::number((n * 7 + 3) % 60),
                                                           QString::number(n), QString::number(n % 40),
                                                           QString::number(n % 12)});
            messages.append(slackMessageEntityFromJson(QJsonDocument::fromJson(json.toUtf8()).object()));
        }
    }
};

const Workspace &workspace()
{
    static const Workspace instance;
    return instance;
}

double rawMillis()
{
    const Workspace &w = workspace();
    const auto start = std::chrono::steady_clock::now();
    qsizetype total = 0;
    for (const SlackMessageEntity &message : w.messages)
        total += slack_markup::escapeText(message.text.value_or(QString())).size();
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_RawEscape(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rawMillis());
}
BENCHMARK(BM_RawEscape)->Unit(benchmark::kMillisecond);

void BM_MessagesToHtml(benchmark::State &state)
{
    const Workspace &w = workspace();
    const MessageChannelEntity &conversation = w.channels.first();
    double raw = 0;
    for (int i = 0; i < 5; ++i)
        raw += rawMillis() / 5;
    double spent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qsizetype total = 0;
        for (const SlackMessageEntity &message : w.messages)
            total += slackMessageToHtml(message, conversation, w.channels, w.emojis, false, w.groups, w.members).size();
        benchmark::DoNotOptimize(total);
        spent += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = spent / double(state.iterations());
    state.counters["ms_per_10k"] = perRun;
    state.counters["of_budget"] = perRun / 100.0;
    state.counters["x_raw"] = raw > 0 ? perRun / raw : 0.0;
}
BENCHMARK(BM_MessagesToHtml)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
