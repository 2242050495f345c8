/*
 * Defines the field lists, file names and aliases of the three record databases. Each schema is a
 * function-local static, built on its first call and returned by reference, so every caller shares
 * the same list. The history schema is the ledger's with three fields appended, so a ledger
 * record's fields keep their positions when archived.
 */
#include "DatabaseSchemas.h"

namespace quorvel {

const QList<FieldDefinition>& TimingDatabaseSchema()
{
    static const QList<FieldDefinition> schema{
        {QStringLiteral("机器"), FieldType::Text, 4},
        {QStringLiteral("状态"), FieldType::Text, 4},
        {QStringLiteral("时间"), FieldType::Text, 6},
        {QStringLiteral("用时"), FieldType::Text, 6},
        {QStringLiteral("金额"), FieldType::Text, 6},
        {QStringLiteral("定时"), FieldType::Text, 6},
        {QStringLiteral("押金"), FieldType::Text, 6},
        {QStringLiteral("备注"), FieldType::Text, 10},
        {QStringLiteral("备注2"), FieldType::Text, 128},
    };
    return schema;
}

const QStringList& TimingFieldNames()
{
    // Derived from the schema rather than listed again, so names and fields stay in step: the
    // first name is "机器" and the ninth is "备注2".
    static const QStringList names = [] {
        QStringList fields;
        for (const FieldDefinition& field : TimingDatabaseSchema())
            fields.append(field.name);
        return fields;
    }();
    return names;
}

QString TimingDatabaseFileName()
{
    return QStringLiteral("bak.edb");
}

QString TimingDatabaseAlias()
{
    return QStringLiteral("bak");
}

const QList<FieldDefinition>& LedgerDatabaseSchema()
{
    static const QList<FieldDefinition> schema{
        {QStringLiteral("日期"), FieldType::DateTime, 20},
        {QStringLiteral("机器号"), FieldType::Text, 8},
        {QStringLiteral("金额2"), FieldType::Single, 20},
        {QStringLiteral("管理员"), FieldType::Text, 12},
        {QStringLiteral("收费方式"), FieldType::Text, 6},
        {QStringLiteral("实际收费"), FieldType::Single, 20},
    };
    return schema;
}

QString LedgerDatabaseFileName()
{
    return QStringLiteral("zb.edb");
}

QString LedgerDatabaseAlias()
{
    return QStringLiteral("zb");
}

const QList<FieldDefinition>& HistoryDatabaseSchema()
{
    static const QList<FieldDefinition> schema = [] {
        // Copying the ledger's six fields first keeps them in the same order; the shift and the
        // two exact counts follow at positions seven to nine.
        QList<FieldDefinition> fields = LedgerDatabaseSchema();
        fields.append({QStringLiteral("班次"), FieldType::Single, 20});
        fields.append({QStringLiteral("金额万分数"), FieldType::Single, 20});
        fields.append({QStringLiteral("实收万分数"), FieldType::Single, 20});
        return fields;
    }();
    return schema;
}

QString HistoryDatabaseFileName()
{
    return QStringLiteral("history.edb");
}

QString HistoryDatabaseAlias()
{
    return QStringLiteral("history");
}

} // namespace quorvel
