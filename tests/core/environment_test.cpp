/*
 * Checks that the config asset loads into an Environment with its values in place, that bad assets
 * fail with an error naming file and key, and that UpdateEntity converts to and from JSON. Tests
 * that need an asset of their own alter the object from fullConfig() and hand its text to
 * ConfigAsset, which points the shared AssetBundle at a temporary folder. The loaders find the
 * asset through that shared bundle, so the ConfigAsset must stay alive while a load runs. Tests of
 * the conversion alone pass JSON straight to environmentFromJson.
 */
#include "app/core/asset_bundle.h"
#include "app/core/config/environment.h"
#include "app/core/errors.h"
#include "app/core/left_from_error.h"
#include "app/core/config/update_entity.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// The spelling must match the keys of the asset letter for letter. The 19 entries are also the
// count that the optional-key test expects.
const QStringList kRequiredKeys{
    "supabaseUrl", "supabaseAnonKey", "googleClientIdDesktop", "googleCliendSecretDesktop",
    "googleClientCallbackUrlDesktop", "googleClientIdWeb", "googleCliendSecretWeb", "googleClientIdIOS",
    "googleClientIdAndroid", "googleAPiWeb", "googleCalendarWebhookUrl", "slackClientId", "encryptAESKey",
    "fcmWebVapidKey", "mixpanelToken", "openAiApiKey", "microsoftClientSecret", "microsoftClientId",
    "microsoftTenantId",
};

// Each required value contains its own key, so a value that lands in the wrong field shows up, and
// the masking test can search for it. With the optional host name the object has 20 keys.
QJsonObject fullConfig()
{
    QJsonObject json;
    for (const QString &key : kRequiredKeys)
        json.insert(key, QString(QStringLiteral("value-of-") + key));
    json.insert(QStringLiteral("supabaseAuthCallbackUrlHostname"), QStringLiteral("callback.example"));
    return json;
}

// A bundle root of its own holding the given config text (or none).
class ConfigAsset {
public:
    // Use one at a time: the destructor clears the shared root, so a nested instance would take it
    // away from the outer one. Without text the folder exists but the asset does not.
    explicit ConfigAsset(const std::optional<QByteArray> &text)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("assets/config"));
        if (text) {
            QFile file(m_dir.filePath(QLatin1String(kConfigAssetKey)));
            file.open(QIODevice::WriteOnly);
            file.write(*text);
        }
        // The file object went out of scope above, which closed it, so the full text is on disk
        // before the bundle can see it.
        AssetBundle::instance().setRoot(m_dir.path());
    }
    // This body runs before m_dir is destroyed, so the bundle no longer points at the folder when
    // it is deleted.
    ~ConfigAsset() { AssetBundle::instance().setRoot(QString()); }

private:
    QTemporaryDir m_dir;
};

QByteArray toText(const QJsonObject &json)
{
    return QJsonDocument(json).toJson();
}

} // namespace

TEST(Environment, LoadsEveryKeyOfTheAsset)
{
    ConfigAsset asset(toText(fullConfig()));
    const Environment environment = test::runAsync(loadEnvironment());
    EXPECT_EQ(environment.supabaseUrl, QStringLiteral("value-of-supabaseUrl"));
    EXPECT_EQ(environment.microsoftTenantId, QStringLiteral("value-of-microsoftTenantId"));
    EXPECT_EQ(environment.supabaseAuthCallbackUrlHostname, QStringLiteral("callback.example"));
    // Covers the fields not checked by name. It alone would miss two keys swapped in the same way
    // on reading and writing, which the named checks above catch for their fields.
    EXPECT_EQ(environmentToJson(environment), fullConfig());

    const ClientId google = test::runAsync(loadGoogleClientId());
    // The web pair is expected, not the desktop one, with the id before the secret.
    EXPECT_EQ(google, (ClientId{"value-of-googleClientIdWeb", "value-of-googleCliendSecretWeb"}));
    const ClientId microsoft = test::runAsync(loadMicrosoftClientId());
    EXPECT_EQ(microsoft, (ClientId{"value-of-microsoftClientId", "value-of-microsoftClientSecret"}));
}

TEST(Environment, OptionalKeyAbsentOrNullAndEmptyTextsAccepted)
{
    // The first pass leaves the key out and the second sets it to null; both must read as no
    // value.
    for (const bool asNull : {false, true}) {
        QJsonObject json = fullConfig();
        json.remove(QStringLiteral("supabaseAuthCallbackUrlHostname"));
        if (asNull)
            json.insert(QStringLiteral("supabaseAuthCallbackUrlHostname"), QJsonValue::Null);
        // A required key may hold an empty text; it is a missing key, null or another type that
        // fails.
        json.insert(QStringLiteral("mixpanelToken"), QString());
        json.insert(QStringLiteral("unknownKey"), 12);
        const Environment environment = environmentFromJson(json);
        EXPECT_FALSE(environment.supabaseAuthCallbackUrlHostname.has_value());
        EXPECT_TRUE(environment.mixpanelToken.isEmpty());
        // Neither the null nor the unknown key is written back, so both passes end with the 19
        // required keys.
        EXPECT_EQ(environmentToJson(environment).size(), 19);
    }
}

TEST(Environment, EqualValuesHaveEqualHashes)
{
    const Environment a = environmentFromJson(fullConfig());
    const Environment b = environmentFromJson(fullConfig());
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    Environment c = a;
    c.supabaseAuthCallbackUrlHostname.reset();
    EXPECT_NE(a, c);
    // Unequal values may share a hash in general; for this fixed pair it shows that the optional
    // field takes part in the hash.
    EXPECT_NE(qHash(a), qHash(c));
}

TEST(Environment, PrintableFormMasksSecrets)
{
    const QString printed = environmentFromJson(fullConfig()).toString();
    EXPECT_TRUE(printed.startsWith(QStringLiteral("Environment(supabaseUrl: value-of-supabaseUrl, ")));
    // A new secret field has to be added here by hand, or its masking goes untested.
    for (const char *secret : {"supabaseAnonKey", "googleCliendSecretDesktop", "googleCliendSecretWeb", "googleAPiWeb",
                               "encryptAESKey", "mixpanelToken", "openAiApiKey", "microsoftClientSecret"}) {
        EXPECT_FALSE(printed.contains(QStringLiteral("value-of-") + QLatin1String(secret))) << secret;
        // Finding no value is not enough, since a field left out of the text would pass too; the
        // name must appear with its mask.
        EXPECT_TRUE(printed.contains(QLatin1String(secret) + QStringLiteral(": ***"))) << secret;
    }
}

TEST(Environment, BadAssetsFailNamingTheFileAndKey)
{
    // Each of these objects differs from a full config in one key, so the error can only be about
    // that key.
    QJsonObject missingKey = fullConfig();
    missingKey.remove(QStringLiteral("encryptAESKey"));
    QJsonObject nullKey = fullConfig();
    nullKey.insert(QStringLiteral("slackClientId"), QJsonValue::Null);
    QJsonObject numberKey = fullConfig();
    numberKey.insert(QStringLiteral("supabaseUrl"), 5);
    QJsonObject badOptional = fullConfig();
    badOptional.insert(QStringLiteral("supabaseAuthCallbackUrlHostname"), true);

    // The type is compared by name, so one loop can check different error classes.
    struct Case {
        const char *name;
        std::optional<QByteArray> text;
        QString expectedType;
        QStringList mentions;
    };
    const QString file = QLatin1String(kConfigAssetKey);
    const std::vector<Case> cases{
        {"missing asset", std::nullopt, "AssetError", {file}},
        {"not json", QByteArray("{ supabaseUrl: "), "FormatError", {file}},
        {"json array", QByteArray("[1, 2]"), "FormatError", {file}},
        {"missing key", toText(missingKey), "TypeError", {file, "encryptAESKey"}},
        {"null key", toText(nullKey), "TypeError", {file, "slackClientId"}},
        {"number for text", toText(numberKey), "TypeError", {file, "supabaseUrl"}},
        {"optional of wrong type", toText(badOptional), "TypeError", {file, "supabaseAuthCallbackUrlHostname"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so every load sees only that row's asset.
        ConfigAsset asset(c.text);
        // A plain try block is used because the message is checked too, and
        // std::current_exception() returns the error only while the handler runs.
        try {
            test::runAsync(loadEnvironment());
            ADD_FAILURE() << "loaded a bad asset";
        } catch (const Error &error) {
            EXPECT_EQ(error.typeName(), c.expectedType);
            // What a repository's catch makes of it names the file and the key too.
            const Failure failure = leftFromError<Environment>(std::current_exception()).failure();
            for (const QString &mention : c.mentions) {
                EXPECT_TRUE(error.message().contains(mention)) << error.message().toStdString();
                EXPECT_TRUE(failure.message()->contains(mention));
            }
        }
    }
}

TEST(Environment, TheShippedAssetLoads)
{
    // No ConfigAsset is involved, so the root is set and cleared by hand. EXPECT_NO_THROW does not
    // leave the test, so the clearing also happens after a failed load.
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    EXPECT_NO_THROW(test::runAsync(loadEnvironment()));
    AssetBundle::instance().setRoot(QString());
}

TEST(UpdateEntity, ReadsNumbersTruncatedAndWritesOnlySetFields)
{
    const UpdateEntity entity = updateEntityFromJson(QJsonObject{{"windows_minimum_build", 120.7}});
    UpdateEntity expected;
    expected.windowsMinimumBuild = 120;
    EXPECT_EQ(entity, expected);
    // Unset fields are left out of the JSON, while the printed form below shows them as null.
    EXPECT_EQ(updateEntityToJson(entity), (QJsonObject{{"windows_minimum_build", 120}}));
    EXPECT_EQ(entity.toString(),
              QStringLiteral("UpdateEntity(iosLink: null, macosLink: null, androidLink: null, windowsLink: null, "
                             "iosMinimumBuild: null, macosMinimumBuild: null, androidMinimumBuild: null, "
                             "windowsMinimumBuild: 120)"));

    const QJsonObject full{{"ios_link", "i"}, {"macos_link", "m"}, {"android_link", "a"}, {"windows_link", "w"},
                           {"ios_minimum_build", 1}, {"macos_minimum_build", 2}, {"android_minimum_build", 3},
                           {"windows_minimum_build", 4}};
    EXPECT_EQ(updateEntityToJson(updateEntityFromJson(full)), full);
    EXPECT_EQ(qHash(updateEntityFromJson(full)), qHash(updateEntityFromJson(full)));
    // A number written as text is refused, not parsed.
    EXPECT_THROW(updateEntityFromJson(QJsonObject{{"ios_minimum_build", "12"}}), TypeError);
    // 1e19 is above the largest qint64, about 9.22e18, so there is no whole number to truncate it
    // to.
    EXPECT_THROW(updateEntityFromJson(QJsonObject{{"ios_minimum_build", 1e19}}), TypeError);
    // Truncation goes toward zero; rounding down would give -3.
    EXPECT_EQ(updateEntityFromJson(QJsonObject{{"ios_minimum_build", -2.9}}).iosMinimumBuild, -2);
    // This is 2^53 + 1, which a double cannot hold: read through one, it would come back as
    // 9007199254740992.
    EXPECT_EQ(updateEntityFromJson(QJsonObject{{"ios_minimum_build", qint64(9007199254740993)}}).iosMinimumBuild,
              qint64(9007199254740993));
}
