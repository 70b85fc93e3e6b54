-- Demo data set: company DEMO with an administrator and a purchasing clerk,
-- reference data for purchase returns, open purchase orders and receipts to
-- return against, one unconfirmed return, and serial numbers of one item.
-- Texts are UTF-8. Audit fields: rows of the set-up carry user DS of group
-- ADMIN; documents carry the user who entered them.

-- ==========================================================================
-- Suite administration
-- ==========================================================================

INSERT INTO KRVMA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MA001, MA002, MA003, MA004, MA005, MA006) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DS', '系统管理员', 'System administrator', 'DEMO', '936', 'Y'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'CLERK', '采购文员', 'Purchasing clerk', 'DEMO', '936', 'Y');

INSERT INTO KRVMB (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MB001, MB002, MB003, MB004, MB005) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', '演示公司', 'Demo Company', 'DEMO', '936');

INSERT INTO ADMMB (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MB001, MB002, MB003, MB011, MB012, MB013) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', '采购退货单', 'PUR', 'Purchase Return', '採購退貨單', '');

INSERT INTO ADMME (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, ME001, ME002) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'ADMIN', '系统管理组'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PUR', '采购组'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'WH', '仓储组');

INSERT INTO ADMMF (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MF001, MF002, MF003, MF004, MF005, MF006) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DS', '系统管理员', 'D03', 'ADMIN', 'Y', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'CLERK', '采购文员', 'D01', 'PUR', 'N', '');

INSERT INTO ADMMH (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MH001, MH002) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DS', 'ADMIN'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'CLERK', 'PUR'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'CLERK', 'WH');

-- DS has a row of his own; CLERK gets the row of his group PUR (owner mode: own documents modify,
-- delete, confirm, print, add; the group's documents modify and print; other users' documents
-- print)
INSERT INTO ADMMG (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MG001, MG002, MG003, MG004, MG005, MG006, MG007, MG008, MG009, MG010) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DS', 'VORX52', 'Y', 'N', 'N', 'NYYYYYYYYYYY', 'NYYYYYY', 'NYYYYYY', '', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', '**********', 'VORX52', 'Y', 'N', 'Y', 'NYYYNYYYYNNN', 'NYNNNYN', 'NNNNNYN', 'PUR', '');

-- STOCK, a warehouse clerk of group WH: no rights row for WH on VORX52, so the form
-- tells him he has no rights for the program.
INSERT INTO KRVMA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MA001, MA002, MA003, MA004, MA005, MA006) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'STOCK', '仓管员', 'Warehouse clerk', 'DEMO', '936', 'Y');
INSERT INTO ADMMF (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MF001, MF002, MF003, MF004, MF005, MF006) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'STOCK', '仓管员', 'D02', 'WH', 'N', '');
INSERT INTO ADMMH (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MH001, MH002) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'STOCK', 'WH');

INSERT INTO ADMNY (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NY001, NY002, NY003, NY004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS001', '1', '日期格式: 1 = YYYYMMDD'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS002', '/', '日期分隔符'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS003', 'RMB', '本币'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS004', '0.13', '默认税率'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS011', '20241231', '关账日期'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS013', '20241231', '应付关账日期'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS014', '2', '成本计价方式: 1 = 标准成本'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS024', '1', '单位模式: 1 单单位, 2 双单位, 3 包装单位'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS025', '1', '审核日期: 1 = 当天'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS026', '2', '发票制度: 1 数字发票种类, 2 字母发票种类'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS041', 'N', '使用多角贸易'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS042', 'N', '显示传送次数'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS047', 'N', '使用海关手册'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS048', 'N', '使用件装件数'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS053', '1', '品号输入方式'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS054', '1', '客户编号输入方式'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS055', '1', '供应商编号输入方式'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS056', '1', '科目编号输入方式'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS060', 'N', '使用签核'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS068', '0', '件数小数位数'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS070', 'N', '使用计价单位'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS078', 'N', '使用委外退货'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS089', 'N', '使用汇出码'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS093', 'Y', '使用库位'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS095', 'Y', '批号管理品须输入批号'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS150', 'N', '解析查询语句'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS151', '100', '查询默认笔数'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS174', 'N', '使用外部工作流'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS175', 'Y', '使用工程品号'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS179', 'Y', '使用产品序号'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'SYS180', 'N', '使用项目管理'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'KRV002', '演示公司', '公司简称(显示于标题)');

-- server settings of the purchase-return program (values stay on one line)
INSERT INTO ADMNS (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NS001, NS002, NS003, NS004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', 'M11_TABLE', 'PURTI', '单头表'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', 'M11_KEY', 'TI001,TI002', '单头键值'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', 'M11_SELECT', 'SELECT PURTI.*, CMSMQ.MQ002 AS TI001C, PURMA.MA002 AS TI004C, CMSMB.MB002 AS TI005C, CMSME.ME002 AS TI039C, CMSNA.NA003 AS TI030C, ADMMF.MF002 AS TI026C, CMSNO.NO002 AS TI046C, PURTI.TI011 + PURTI.TI015 AS TI011C, PURTI.TI028 + PURTI.TI029 AS TI029C, MTPMA.MA002 AS TI035C, PURTI.TI006 AS TI006C, CMSMQ.MQ009 AS TI001E, CMSMQ.MQ004 AS TI001D, CMSMQ.MQ009 AS TI001C1, CMSMQ.MQ003 AS TI001C2, PURMA.MA053 AS MA053C, CMSMQ.MQ024 AS MQ024C, CMSMQ.MQC02 AS MQC02C FROM PURTI LEFT JOIN CMSMQ ON CMSMQ.MQ001 = PURTI.TI001 LEFT JOIN PURMA ON PURMA.MA001 = PURTI.TI004 LEFT JOIN CMSMB ON CMSMB.MB001 = PURTI.TI005 LEFT JOIN CMSME ON CMSME.ME001 = PURTI.TI039 LEFT JOIN CMSNA ON CMSNA.NA001 = ''1'' AND CMSNA.NA002 = PURTI.TI030 LEFT JOIN ADMMF ON ADMMF.MF001 = PURTI.TI026 LEFT JOIN CMSNO ON CMSNO.NO001 = PURTI.TI046 LEFT JOIN MTPMA ON MTPMA.MA001 = PURTI.TI035', '单头查询语句'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', 'D11_TABLE', 'PURTJ', '单身表'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', 'D11_KEY', 'TJ001,TJ002,TJ003', '单身键值'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', 'D11_SELECT', 'SELECT PURTJ.*, INVMB.MB022 AS MB022C, INVMB.MB066 AS MB066C, CMSMC.MC002 AS TJ011C1, INVMB.MB001 AS TJ004C1, INVMB.MB090 AS MB090C, INVMB.MB091 AS MB091C, INVMB.MB028 AS TJ004C2, INVMB.MB029 AS TJ004C3, INVMB.MB454 AS MB454C, INVMB.MB027 AS TJ004C4, INVMB.MB026 AS TJ004C5, INVMB.MB023 AS TJ042C, INVMB.MB024 AS TJ043C, PURTJ.TJ012 AS OLDTJ012, PURTJ.TJ004 AS TJ004CC FROM PURTJ LEFT JOIN INVMB ON INVMB.MB001 = PURTJ.TJ004 AND PURTJ.TJC01 = ''2'' LEFT JOIN CMSMC ON CMSMC.MC001 = PURTJ.TJ011', '单身查询语句'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', 'F11_TABLE', 'PSMMB', '产品序号表'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', 'F11_KEY', 'MB001,MB002,MB003,MB004', '产品序号键值'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', 'BaseLimited', 'N', '基础数据权限'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', 'MAX_RECORD', '100', '每次读取笔数');

INSERT INTO ADMNH (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NH001, NH002, NH003) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'VORX52', '采购退货单颜色管理', '<colormanager><head><component name="gdHead" enable="Y"><condition value="PURTI.TI013 = ''N''" colorx="0" bkcolor="11534335" msg="未审核"/><condition value="PURTI.TI013 = ''V''" colorx="8421504" bkcolor="16777215" msg="已作废"/></component></head><body><component name="gdBody1" enable="Y"><condition value="PURTJ.TJ035 = ''2''" colorx="16711680" bkcolor="16777215" msg="折让"/></component><component name="TJ009" enable="Y"><condition value="PURTJ.TJ009 &gt;= 100" colorx="255" bkcolor="16777215" msg="大量退货"/></component></body></colormanager>');

-- the company's user settings of the program, for every user
INSERT INTO ADMNU (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NU001, NU002, NU003, NU004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', '', 'VORX52', '<MT_User CompanyID="DEMO" ProgID="VORX52"><Components><Component ID="edTI012"><Hint>退货原因</Hint></Component></Components><gdBody1><Field ID="TJ019"><DisplayWidth>30</DisplayWidth></Field></gdBody1></MT_User>');

-- CLERK has colour management on and does not keep the values of a saved document for the next
INSERT INTO ADMNV (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NV001, NV002, NV003, NV004, NV005) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'CLERK', 'VORX52', 'InputSettings002', '<InputSettings002><IsKeepOnAdd>False</IsKeepOnAdd></InputSettings002>'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'CLERK', 'VORX52', 'InputSettings003', '<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'DEMO', 'CLERK', 'VORX52', 'NumberFieldsSetting', '<NumberFieldsSetting><QuantityFieldAutoZero>False</QuantityFieldAutoZero><QuantityFieldThousand>False</QuantityFieldThousand><MoneyFieldAutoZero>False</MoneyFieldAutoZero><MoneyFieldThousand>False</MoneyFieldThousand></NumberFieldsSetting>');

-- the number fields of the purchase return: prices, quantities and amounts
INSERT INTO ADMNF (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NF001, NF002, NF003, NF004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTI', 'TI011', 16, 6),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTI', 'TI015', 16, 6),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTI', 'TI022', 16, 3),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTI', 'TI028', 16, 6),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTI', 'TI029', 16, 6),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTI', 'TI031', 16, 3),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTJ', 'TJ008', 16, 6),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTJ', 'TJ009', 16, 3),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTJ', 'TJ010', 16, 6),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTJ', 'TJ022', 16, 3),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTJ', 'TJ024', 16, 3),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTJ', 'TJ030', 16, 6),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTJ', 'TJ031', 16, 6),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTJ', 'TJ032', 16, 6),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTJ', 'TJ033', 16, 6),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PURTJ', 'TJ048', 16, 3);

-- a saved query plan of CLERK: unconfirmed returns, newest number first
INSERT INTO DOCUS (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NCONDITION, PROGRAMME, VCONDITION, ActivePage) VALUES
    ('DEMO', 'CLERK', 'PUR', '20250415', '未审核退货单', 'VORX52',
     '100' || char(7) || 'PURTI.TI013 = ''N''' || char(3) || '退货单号' || char(9) || 'PURTI.TI002'
     || char(8) || '1' || char(9) || char(3) || '0' || char(3), 1);

-- ==========================================================================
-- Common data
-- ==========================================================================

INSERT INTO CMSMQ (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MQ001, MQ002, MQ003, MQ004, MQ005, MQ006, MQ007, MQ008, MQ009, MQ024, MQC02) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', '3301', '采购单', '33', '1', '标准采购单', 'N', 'N', 'N', 'N', '1', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '3401', '进货单', '34', '1', '标准进货单', 'N', 'N', 'N', 'N', '1', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '3501', '采购退货', '35', '1', '采购退货单', 'N', 'N', 'N', 'N', '1', 'Y'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '3502', '限采退货', '35', '4', '采购退货单(须对应采购单, 限价)', 'N', 'N', 'Y', 'Y', '1', 'N');

INSERT INTO CMSMB (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MB001, MB002, MB003, MB004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'F01', '深圳工厂', '广东省深圳市南山区科技园南区', 'Y'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'F02', '苏州工厂', '江苏省苏州市工业园区星湖街', 'N');

INSERT INTO CMSMC (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MC001, MC002, MC003, MC004, MC005, MC006) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'W01', '原料仓', 'F01', '1', 'Y', 'Y'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'W02', '成品仓', 'F01', '1', 'Y', 'Y'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'W03', '不良品仓', 'F01', '2', 'Y', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'W11', '苏州原料仓', 'F02', '1', 'N', 'Y');

INSERT INTO CMSNI (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NI001, NI002, NI003) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'W01', 'A-01-01', 'A区01排01层'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'W01', 'A-01-02', 'A区01排02层'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'W01', 'B-02-01', 'B区02排01层'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'W02', 'C-01-01', 'C区01排01层'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'W03', 'R-01', '退货待处理区');

INSERT INTO CMSME (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, ME001, ME002, ME003) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'D01', '采购部', 'F01'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'D02', '仓储部', 'F01'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'D03', '财务部', 'F01');

INSERT INTO CMSMF (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MF001, MF002, MF003, MF004, MF005, MF006, MF007) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RMB', '人民币', 4, 2, 4, 2, '¥'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'USD', '美元', 4, 2, 4, 2, '$'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'NTD', '新台币', 2, 0, 2, 0, 'NT$');

INSERT INTO CMSMG (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MG001, MG002, MG003, MG004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RMB', '20240101', 1, 1),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'USD', '20250101', 7.1, 7.12),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'USD', '20250601', 7.15, 7.17),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'USD', '20260101', 7.05, 7.07),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'NTD', '20250101', 0.22, 0.222),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'NTD', '20250601', 0.225, 0.227),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'NTD', '20260101', 0.23, 0.232);

INSERT INTO CMSMU (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MU001, MU002, MU003, MU004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PCS', '个', 'Piece', 0),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'BOX', '箱', 'Box', 0),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'KG', '千克', 'Kilogram', 3),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'M', '米', 'Metre', 2),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'SET', '套', 'Set', 0),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'ROLL', '卷', 'Roll', 0);

INSERT INTO CMSNA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NA001, NA002, NA003, NA004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '01', '月结30天', 30),
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '02', '货到付款', 0),
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '03', '预付货款', 0),
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '04', '月结60天', 60),
    ('DEMO', 'DS', 'ADMIN', '20250101', '2', '01', '月结30天', 30);

INSERT INTO CMSNO (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NO001, NO002, NO003, NO004, NO005) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'P2025001', '新产品导入项目', '20250101', '20251231', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'P2025002', '产线自动化改造', '20250301', '20260630', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'P2024009', '旧机型停产', '20240101', '20241231', 'Y');

INSERT INTO CMSNK (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NK001, NK002, NK003) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '应税内含', 'Tax included'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '2', '应税外加', 'Tax added'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '3', '零税率', 'Zero rate'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '4', '免税', 'Tax exempt'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '9', '不计税', 'Not taxed');

INSERT INTO CMSNJ (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NJ001, NJ002, NJ003, NJ004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '1', '二联式发票', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '2', '三联式发票', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '3', '二联式收银机发票', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '4', '三联式收银机发票', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '5', '电子计算机发票', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '6', '免用统一发票', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', '2', 'S', '增值税专用发票', '2'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '2', 'N', '增值税普通发票', '2'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '2', 'A', '农产品收购发票', '2'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '2', 'G', '海关进口增值税缴款书', '2'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '2', 'T', '运输业发票', '1'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '2', 'W', '废旧物资发票', '1'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '2', 'B', '收据', '1'),
    ('DEMO', 'DS', 'ADMIN', '20250101', '2', 'Z', '不开发票', '9');

-- ==========================================================================
-- Suppliers and customers
-- ==========================================================================

-- S005 is suspended
INSERT INTO PURMA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MA001, MA002, MA003, MA004, MA005, MA006, MA007, MA008, MA009, MA010, MA011, MA012, MA013, MA053) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'S001', '华南电子', '华南电子有限公司', '914403007263845621', 'RMB', '01', '1', 'S', '2', 0.13, '王伟', '0755-26881234', '广东省深圳市宝安区西乡街道宝源路88号', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'S002', 'Pacific Comp.', 'Pacific Components Inc.', 'US-77-0412593', 'USD', '03', '1', 'Z', '9', 0, 'John Smith', '+1-408-555-0142', '2150 Mission College Blvd, Santa Clara, CA', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'S003', '台信精密', '台信精密股份有限公司', '23456789', 'NTD', '04', '1', 'N', '2', 0.05, '林志明', '+886-2-2712-3456', '台北市松山区民生东路三段100号', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'S004', '东方包装', '东方包装材料有限公司', '913205941234567890', 'RMB', '02', '1', 'N', '1', 0.03, '陈丽', '0512-62581234', '江苏省苏州市工业园区通园路55号', 'Y'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'S005', '宏达五金', '宏达五金制品厂', '914419001122334455', 'RMB', '01', '2', 'S', '2', 0.13, '李强', '0769-22334455', '广东省东莞市长安镇', 'N');

INSERT INTO COPMA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MA001, MA002, MA003, MA004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'C001', '明远科技', '明远科技有限公司', '1'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'C002', 'Nordic Devices', 'Nordic Devices AB', '1');

-- ==========================================================================
-- Items and stock
-- ==========================================================================

-- RM-2001 is lot-managed with a shelf life, FG-3001 serial-managed, PK-4001 bought in boxes of 50
-- pieces, OBS-9001 blocked
INSERT INTO INVMB (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MB001, MB002, MB003, MB004, MB006, MB017, MB022, MB023, MB024, MB025, MB026, MB027, MB028, MB029, MB030, MB031, MB032, MB057, MB058, MB059, MB060, MB064, MB065, MB066, MB090, MB091, MB148, MB149, MB453, MB454) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1001', '贴片电阻', '10KΩ ±1% 0603', 'PCS', '', 'W01', 'N', 0, 0, '1', 'N', 'N', '风华高科', '', 'N', 'N', 0, 0.02, 0, 0, 0, 8500, 170, 'N', '', 'N', 'PCS', 'PCS', '', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1002', '贴片电容', '100nF 50V X7R 0603', 'PCS', '', 'W01', 'N', 0, 0, '1', 'N', 'N', 'Murata', '', 'N', 'N', 0, 0.0213, 0, 0, 0, 18000, 383.4, 'N', '', 'N', 'PCS', 'PCS', '', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1003', '十字螺丝', 'M3x8 304不锈钢', 'PCS', '', 'W01', 'N', 0, 0, '1', 'N', 'N', '', '', 'N', 'N', 0, 0.0485, 0, 0, 0, 3800, 184.3, 'Y', '', 'N', 'PCS', 'PCS', '', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-2001', '锂电池', '3.7V 2000mAh 18650', 'PCS', '', 'W01', 'Y', 365, 180, '1', 'Y', 'N', '比亚迪电池', '', 'N', 'Y', 0.1, 12.5, 0, 0, 0, 460, 5750, 'N', '', 'N', 'PCS', 'PCS', '', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'FG-3001', '蓝牙模块', 'BT5.0 BLE 串口透传', 'PCS', '', 'W01', 'N', 0, 0, '1', 'N', 'N', '', '', 'N', 'N', 0, 45, 0, 0, 0, 5, 225, 'N', '', 'N', 'PCS', 'PCS', 'SN01', 'Y'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PK-4001', '瓦楞纸箱', '五层 600x400x400mm', 'PCS', '', 'W01', 'N', 0, 0, '1', 'N', 'N', '', '', 'N', 'N', 0, 1.2, 0, 0, 0, 400, 480, 'N', '', 'N', 'BOX', 'BOX', '', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'OBS-9001', '旧款电源适配器', '5V 1A', 'PCS', '', 'W02', 'N', 0, 0, '1', 'N', 'N', '', '', 'Y', 'N', 0, 8, 0, 0, 0, 0, 0, 'Y', '', 'N', 'PCS', 'PCS', '', 'N');

-- one box of PK-4001 holds 50 pieces
INSERT INTO INVMD (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MD001, MD002, MD003, MD004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PK-4001', 'BOX', 1, 50);

INSERT INTO INVMC (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MC001, MC002, MC003, MC004, MC005, MC006, MC007, MC008) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1001', 'W01', 'A-01-01', 2000, 8500, 0, '20250310', '20250401'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1002', 'W01', 'A-01-01', 5000, 18000, 0, '20250312', '20250402'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1003', 'W01', 'A-01-01', 1000, 3800, 0, '20250318', '20250422'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-2001', 'W01', 'A-01-02', 100, 460, 0, '20250420', '20250405'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'FG-3001', 'W01', 'A-01-02', 0, 5, 0, '20250310', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'FG-3001', 'W02', 'C-01-01', 0, 0, 0, '', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PK-4001', 'W01', 'B-02-01', 100, 400, 0, '20250318', '20250406'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'OBS-9001', 'W02', 'C-01-01', 0, 0, 0, '', '');

INSERT INTO INVME (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, ME001, ME002, ME003, ME004, ME005, ME006, ME007, ME008, ME009) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-2001', 'L20250301', '2025年3月批次 (BYD2503A)', '20250301', '20260301', '20250828', 'S001', '20250310', 'N'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-2001', 'L20250415', '2025年4月批次 (BYD2504C)', '20250415', '20260415', '20251012', 'S001', '20250420', 'N');

INSERT INTO INVML (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, ML001, ML002, ML003, ML004, ML005, ML006, ML007) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1001', 'W01', 'A-01-01', '********************', 8500, 0, '20250401'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1002', 'W01', 'A-01-01', '********************', 18000, 0, '20250402'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1003', 'W01', 'A-01-01', '********************', 3800, 0, '20250422'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-2001', 'W01', 'A-01-02', 'L20250301', 260, 0, '20250405'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-2001', 'W01', 'A-01-02', 'L20250415', 200, 0, '20250420'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'FG-3001', 'W01', 'A-01-02', '********************', 5, 0, '20250310'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PK-4001', 'W01', 'B-02-01', '********************', 400, 0, '20250406');

INSERT INTO BOMMI (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MI001, MI002, MI003, MI004) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'ENG-001', '样机外壳', 'ABS 手板 120x80x30mm', 'PCS'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'ENG-002', '测试治具', 'Test fixture v2', 'SET');

INSERT INTO PURMB (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MB001, MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009, MB010) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1001', 'S001', 'RMB', 'PCS', '20250101', 0.02, 'N', 'N', '', 'HN-R0603-10K'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1001', 'S002', 'USD', 'PCS', '20250101', 0.0025, 'N', 'N', '', 'PC-R10K-0603'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1002', 'S001', 'RMB', 'PCS', '20250101', 0.025, 'N', 'N', '', 'HN-C0603-104'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1002', 'S002', 'USD', 'PCS', '20250101', 0.003, 'N', 'N', '', 'PC-C100N50'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-1003', 'S004', 'RMB', 'PCS', '20250101', 0.05, 'N', 'Y', '', ''),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'RM-2001', 'S001', 'RMB', 'PCS', '20250101', 12.5, 'Y', 'N', '', 'HN-BAT-18650'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'FG-3001', 'S001', 'RMB', 'PCS', '20250101', 45, 'N', 'N', '', 'HN-BT50'),
    ('DEMO', 'DS', 'ADMIN', '20250101', 'PK-4001', 'S004', 'RMB', 'BOX', '20250101', 60, 'N', 'Y', '', 'DF-CT-644');

-- ==========================================================================
-- Purchase orders and receipts
-- ==========================================================================

INSERT INTO PURTC (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, TC001, TC002, TC003, TC004, TC005, TC006, TC007, TC008, TC009, TC010, TC011, TC012, TC013, TC014, TC015, TC016, TC017, TC018, TC019) VALUES
    ('DEMO', 'CLERK', 'PUR', '20250301', '3301', '20250301001', '20250301', 'S001', 'RMB', 1, '01', '2', 0.13, 'F01', 'D01', 'P2025001', '', 'Y', 10520, 7350, 955.5, 'CLERK', ''),
    ('DEMO', 'CLERK', 'PUR', '20250302', '3301', '20250302001', '20250302', 'S004', 'RMB', 1, '02', '1', 0.03, 'F01', 'D01', '', '', 'Y', 20, 1165.05, 34.95, 'CLERK', ''),
    ('DEMO', 'CLERK', 'PUR', '20250305', '3301', '20250305001', '20250305', 'S002', 'USD', 7.1, '03', '9', 0, 'F01', 'D01', '', '', 'Y', 70000, 185, 0, 'CLERK', '');

INSERT INTO PURTD (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, TD001, TD002, TD003, TD004, TD005, TD006, TD007, TD008, TD009, TD010, TD011, TD012, TD013, TD014, TD015, TD016, TD017, TD018, TD019, TD020, TD021, TD022, TD023, TD024, TD025, TD026, TD027, TD028, TD029, TD030) VALUES
    ('DEMO', 'CLERK', 'PUR', '20250301', '3301', '20250301001', '0001', 'RM-1001', '贴片电阻', '10KΩ ±1% 0603', 'W01', 10000, 'PCS', 0.02, 200, '20250310', 'P2025001', '', 10000, 'Y', 0, 'Y', '2', 'PCS', 10000, '', '', 0, 0, 0, 0.13, 'PCS', 0, 0),
    ('DEMO', 'CLERK', 'PUR', '20250301', '3301', '20250301001', '0002', 'RM-2001', '锂电池', '3.7V 2000mAh 18650', 'W01', 500, 'PCS', 12.5, 6250, '20250310', 'P2025001', '', 500, 'Y', 0, 'Y', '2', 'PCS', 500, '', '', 0, 0, 0, 0.13, 'PCS', 0, 0),
    ('DEMO', 'CLERK', 'PUR', '20250301', '3301', '20250301001', '0003', 'FG-3001', '蓝牙模块', 'BT5.0 BLE 串口透传', 'W01', 20, 'PCS', 45, 900, '20250331', 'P2025001', '', 5, 'N', 0, 'Y', '2', 'PCS', 20, '', '', 0, 0, 0, 0.13, 'PCS', 0, 0),
    ('DEMO', 'CLERK', 'PUR', '20250302', '3301', '20250302001', '0001', 'PK-4001', '瓦楞纸箱', '五层 600x400x400mm', 'W01', 20, 'BOX', 60, 1200, '20250318', '', '', 10, 'N', 0, 'Y', '2', 'BOX', 20, '', '', 0, 0, 0, 0.03, 'PCS', 0, 0),
    ('DEMO', 'CLERK', 'PUR', '20250305', '3301', '20250305001', '0001', 'RM-1002', '贴片电容', '100nF 50V X7R 0603', 'W01', 20000, 'PCS', 0.003, 60, '20250312', '', '', 20000, 'Y', 0, 'Y', '2', 'PCS', 20000, '', '', 0, 0, 0, 0, 'PCS', 0, 0),
    ('DEMO', 'CLERK', 'PUR', '20250305', '3301', '20250305001', '0002', 'RM-1001', '贴片电阻', '10KΩ ±1% 0603', 'W01', 50000, 'PCS', 0.0025, 125, '20250430', '', '', 0, 'N', 0, 'Y', '2', 'PCS', 50000, '', '', 0, 0, 0, 0, 'PCS', 0, 0);

INSERT INTO PURTG (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, TG001, TG002, TG003, TG004, TG005, TG006, TG007, TG008, TG009, TG010, TG011, TG012, TG013, TG014, TG015, TG016, TG017, TG018, TG019, TG020, TG021, TG022, TG023) VALUES
    ('DEMO', 'CLERK', 'PUR', '20250310', '3401', '20250310001', '20250310', 'F01', 'S001', 'D01', 'RMB', 1, 'S', '2', 0.13, '01', 'Y', '20250310', '04471235', '', 4175, 542.75, 4175, 542.75, 10305, '', ''),
    ('DEMO', 'CLERK', 'PUR', '20250312', '3401', '20250312001', '20250312', 'F01', 'S002', 'D01', 'USD', 7.1, 'Z', '9', 0, '03', 'Y', '20250312', '', '', 60, 0, 426, 0, 20000, '', ''),
    ('DEMO', 'CLERK', 'PUR', '20250318', '3401', '20250318001', '20250318', 'F01', 'S004', 'D01', 'RMB', 1, 'N', '1', 0.03, '02', 'Y', '20250318', '08812240', '', 825.24, 24.76, 825.24, 24.76, 5010, '', ''),
    ('DEMO', 'CLERK', 'PUR', '20250420', '3401', '20250420001', '20250420', 'F01', 'S001', 'D01', 'RMB', 1, 'S', '2', 0.13, '01', 'Y', '20250420', '04471388', '', 2500, 325, 2500, 325, 200, '', '');

INSERT INTO PURTH (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, TH001, TH002, TH003, TH004, TH005, TH006, TH007, TH008, TH009, TH010, TH011, TH012, TH013, TH014, TH015, TH016, TH017, TH018, TH019, TH020, TH021, TH022, TH023, TH024, TH025, TH026, TH027, TH028, TH029, TH030, TH031, TH032, TH033, TH034, TH035, TH036, TH037, TH038, TH039, TH040, TH041, TH042, TH043, TH044, TH045) VALUES
    ('DEMO', 'CLERK', 'PUR', '20250310', '3401', '20250310001', '0001', 'RM-1001', '贴片电阻', '10KΩ ±1% 0603', 'W01', 10000, 'PCS', '********************', '3301', '20250301001', '0001', '20250310', 10000, 0, 0, 0.02, 200, 'A-01-01', 'PCS', 10000, '', 0, '', 0, 0, 'PCS', 10000, 'Y', '2', '', '', '', '', 0.13, 200, 26, 200, 26, 0, 0, 'N', '', ''),
    ('DEMO', 'CLERK', 'PUR', '20250310', '3401', '20250310001', '0002', 'RM-2001', '锂电池', '3.7V 2000mAh 18650', 'W01', 300, 'PCS', 'L20250301', '3301', '20250301001', '0002', '20250310', 300, 0, 0, 12.5, 3750, 'A-01-02', 'PCS', 300, '', 0, '', 0, 0, 'PCS', 300, 'Y', '2', '', '20250301', '20260301', '20250828', 0.13, 3750, 487.5, 3750, 487.5, 0, 0, 'N', '', '2025年3月批次 (BYD2503A)'),
    ('DEMO', 'CLERK', 'PUR', '20250310', '3401', '20250310001', '0003', 'FG-3001', '蓝牙模块', 'BT5.0 BLE 串口透传', 'W01', 5, 'PCS', '********************', '3301', '20250301001', '0003', '20250310', 5, 0, 0, 45, 225, 'A-01-02', 'PCS', 5, '', 0, '', 0, 0, 'PCS', 5, 'Y', '2', '', '', '', '', 0.13, 225, 29.25, 225, 29.25, 0, 0, 'N', '', ''),
    ('DEMO', 'CLERK', 'PUR', '20250312', '3401', '20250312001', '0001', 'RM-1002', '贴片电容', '100nF 50V X7R 0603', 'W01', 20000, 'PCS', '********************', '3301', '20250305001', '0001', '20250312', 20000, 0, 0, 0.003, 60, 'A-01-01', 'PCS', 20000, '', 0, '', 0, 0, 'PCS', 20000, 'Y', '2', '', '', '', '', 0, 426, 0, 60, 0, 0, 0, 'N', '', ''),
    ('DEMO', 'CLERK', 'PUR', '20250318', '3401', '20250318001', '0001', 'PK-4001', '瓦楞纸箱', '五层 600x400x400mm', 'W01', 10, 'BOX', '********************', '3301', '20250302001', '0001', '20250318', 10, 0, 0, 60, 600, 'B-02-01', 'BOX', 10, '', 0, '', 0, 0, 'PCS', 500, 'Y', '2', '', '', '', '', 0.03, 582.52, 17.48, 582.52, 17.48, 0, 0, 'N', '', ''),
    ('DEMO', 'CLERK', 'PUR', '20250318', '3401', '20250318001', '0002', 'RM-1003', '十字螺丝', 'M3x8 304不锈钢', 'W01', 5000, 'PCS', '********************', '', '', '', '20250318', 5000, 0, 400, 0.05, 250, 'A-01-01', 'PCS', 5000, '', 0, '', 0, 0, 'PCS', 5000, 'Y', '2', '', '', '', '', 0.03, 242.72, 7.28, 242.72, 7.28, 0, 0, 'N', '', ''),
    ('DEMO', 'CLERK', 'PUR', '20250420', '3401', '20250420001', '0001', 'RM-2001', '锂电池', '3.7V 2000mAh 18650', 'W01', 200, 'PCS', 'L20250415', '3301', '20250301001', '0002', '20250420', 200, 0, 0, 12.5, 2500, 'A-01-02', 'PCS', 200, '', 0, '', 0, 0, 'PCS', 200, 'Y', '2', '', '20250415', '20260415', '20251012', 0.13, 2500, 325, 2500, 325, 0, 0, 'N', '', '2025年4月批次 (BYD2504C)');

-- ==========================================================================
-- Purchase returns
-- ==========================================================================

-- an unconfirmed return of CLERK against the receipt of 10 March; a confirmed one against the
-- receipt of 18 March (its 400 screws are taken off the receipt line, TH017, and off the stock);
-- a void one against the receipt of 20 April, which changed nothing
INSERT INTO PURTI (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, TI001, TI002, TI003, TI004, TI005, TI006, TI007, TI008, TI009, TI010, TI011, TI012, TI013, TI014, TI015, TI016, TI017, TI018, TI019, TI020, TI021, TI022, TI023, TI024, TI025, TI026, TI027, TI028, TI029, TI030, TI031, TI032, TI033, TI034, TI035, TI036, TI037, TI038, TI039, TI040, TI046) VALUES
    ('DEMO', 'CLERK', 'PUR', '20250415', '3501', '20250415001', '20250415', 'S001', 'F01', 'RMB', 1, 'S', '2', 0, 252, '来料不良退回', 'N', '20250415', 32.76, '华南电子有限公司', '914403007263845621', '', '1', 'N', 0, 120, '', 'N', '', '', 0.13, 252, 32.76, '01', 0, 'N', '', 0, '', 'N', '', '', 'D01', 'N', ''),
    ('DEMO', 'CLERK', 'PUR', '20250422', '3501', '20250422001', '20250422', 'S004', 'F01', 'RMB', 1, 'N', '1', 0, 19.42, '螺丝螺纹不良', 'Y', '20250422', 0.58, '东方包装材料有限公司', '913205941234567890', '', '1', 'N', 0, 400, '', 'N', '', 'CLERK', 0.03, 19.42, 0.58, '02', 0, 'N', '', 0, '', 'N', '', '', 'D01', 'N', ''),
    ('DEMO', 'CLERK', 'PUR', '20250428', '3501', '20250428001', '20250428', 'S001', 'F01', 'RMB', 1, 'S', '2', 0, 250, '重复开单, 作废', 'V', '20250428', 32.5, '华南电子有限公司', '914403007263845621', '', '1', 'N', 0, 20, '', 'N', '', 'CLERK', 0.13, 250, 32.5, '01', 0, 'N', '', 0, '', 'N', '', '', 'D01', 'N', '');

INSERT INTO PURTJ (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, TJ001, TJ002, TJ003, TJ004, TJ005, TJ006, TJ007, TJ008, TJ009, TJ010, TJ011, TJ012, TJ013, TJ014, TJ015, TJ016, TJ017, TJ018, TJ019, TJ020, TJ021, TJ022, TJ023, TJ024, TJ025, TJ026, TJ027, TJ028, TJ029, TJ030, TJ031, TJ032, TJ033, TJ034, TJ035, TJ036, TJ037, TJ038, TJ039, TJ040, TJ041, TJ042, TJ043, TJ044, TJ045, TJ046, TJ047, TJ048, TJ049, TJ050, TJ051, TJ052, TJ053, TJ054, TJ055, TJ056, TJC01, TJC02) VALUES
    ('DEMO', 'CLERK', 'PUR', '20250415', '3501', '20250415001', '0001', 'RM-1001', '贴片电阻', '10KΩ ±1% 0603', 'PCS', 0.02, 100, 2, 'W01', '********************', '3401', '20250310001', '0001', '3301', '20250301001', '0001', '引脚氧化', 'N', 'N', 100, '', 0, '', '', '', 'N', '', 2, 0.26, 2, 0.26, '', '1', 0, '', '', 0, 0, 0.13, '', '', '', '', 'A-01-01', 'PCS', 100, 'PCS', '', '', '', 0, 0, 0, 'N', '2', 0),
    ('DEMO', 'CLERK', 'PUR', '20250415', '3501', '20250415001', '0002', 'RM-2001', '锂电池', '3.7V 2000mAh 18650', 'PCS', 12.5, 20, 250, 'W01', 'L20250301', '3401', '20250310001', '0002', '3301', '20250301001', '0002', '容量不足', 'N', 'N', 20, '', 0, '', '', '', 'N', '', 250, 32.5, 250, 32.5, '', '1', 0, '', '20250301', 0, 0, 0.13, '20260301', '20250828', '2025年3月批次 (BYD2503A)', '', 'A-01-02', 'PCS', 20, 'PCS', '', '', '', 0, 0, 0, 'N', '2', 0),
    ('DEMO', 'CLERK', 'PUR', '20250422', '3501', '20250422001', '0001', 'RM-1003', '十字螺丝', 'M3x8 304不锈钢', 'PCS', 0.05, 400, 20, 'W01', '********************', '3401', '20250318001', '0002', '', '', '', '螺纹不良', 'Y', 'N', 400, '', 0, '', '', '', 'Y', '', 19.42, 0.58, 19.42, 0.58, '', '1', 0, '', '', 0, 0, 0.03, '', '', '', '', 'A-01-01', 'PCS', 400, 'PCS', '', '', '', 0, 0, 0, 'N', '2', 0),
    ('DEMO', 'CLERK', 'PUR', '20250428', '3501', '20250428001', '0001', 'RM-2001', '锂电池', '3.7V 2000mAh 18650', 'PCS', 12.5, 20, 250, 'W01', 'L20250415', '3401', '20250420001', '0001', '3301', '20250301001', '0002', '外壳破损', 'V', 'N', 20, '', 0, '', '', '', 'N', '', 250, 32.5, 250, 32.5, '', '1', 0, '', '20250415', 0, 0, 0.13, '20260415', '20251012', '2025年4月批次 (BYD2504C)', '', 'A-01-02', 'PCS', 20, 'PCS', '', '', '', 0, 0, 0, 'N', '2', 0);

-- ==========================================================================
-- Product serial numbers
-- ==========================================================================

INSERT INTO BMSMA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MA001, MA029, MA030, MA031, MA032, MA033, MA034, MA035, MA036, MA037, MA038, MA039, MA040, MA041, MA042, MA043, MA044, MA045, MA046, MA047, MA048) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '', '', '', '', '', '', '', '', '', '');

-- SN01: item code, '-', two-digit year and month of the document date, '-', four-digit running
-- number
INSERT INTO BMSMB (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MB001, MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009, MB010, MB011, MB012, MB013, MB014, MB015, MB016, MB017, MB018, MB019, MB020, MB021, MB022, MB023, MB024, MB025, MB026, MB027, MB028, MB029, MB030, MB031, MB032, MB033, MB034, MB035, MB036, MB037, MB038, MB039, MB040, MB041, MB042, MB043, MB044, MB045, MB046, MB047, MB048, MB049, MB050, MB051, MB052, MB053, MB054, MB055, MB056, MB057, MB058, MB059, MB060, MB061, MB062, MB063, MB064, MB065, MB066, MB067, MB068) VALUES
    ('DEMO', 'DS', 'ADMIN', '20250101', 'SN01', '蓝牙模块序号', '品号-年月-四位流水号', 'Y', '-', 'Y', '1', '3', '6', '0', '0', '0', '0', '0', '0', '0', '', '2', '4', '', '', '', '', '', '', '', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', '', '', '', '', '', '', '', '', '', '', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '0', '');

INSERT INTO PSMMA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MA001, MA002, MA003, MA004, MA005, MA006, MA007, MA008, MA009, MA010, MA011, MA012, MA013) VALUES
    ('DEMO', 'CLERK', 'PUR', '20250310', 'FG-3001-2503-0001', 'FG-3001', '********************', 'W01', 'A-01-02', '1', 'S001', '', '3401', '20250310001', '0003', '20250310', ''),
    ('DEMO', 'CLERK', 'PUR', '20250310', 'FG-3001-2503-0002', 'FG-3001', '********************', 'W01', 'A-01-02', '1', 'S001', '', '3401', '20250310001', '0003', '20250310', ''),
    ('DEMO', 'CLERK', 'PUR', '20250310', 'FG-3001-2503-0003', 'FG-3001', '********************', 'W01', 'A-01-02', '1', 'S001', '', '3401', '20250310001', '0003', '20250310', ''),
    ('DEMO', 'CLERK', 'PUR', '20250310', 'FG-3001-2503-0004', 'FG-3001', '********************', 'W01', 'A-01-02', '1', 'S001', '', '3401', '20250310001', '0003', '20250310', ''),
    ('DEMO', 'CLERK', 'PUR', '20250310', 'FG-3001-2503-0005', 'FG-3001', '********************', 'W01', 'A-01-02', '1', 'S001', '', '3401', '20250310001', '0003', '20250310', '');

INSERT INTO PSMMB (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MB001, MB002, MB003, MB004, MB005, MB006, CHECKED) VALUES
    ('DEMO', 'CLERK', 'PUR', '20250310', '3401', '20250310001', '0003', 'FG-3001-2503-0001', 'A', 'A', 'N'),
    ('DEMO', 'CLERK', 'PUR', '20250310', '3401', '20250310001', '0003', 'FG-3001-2503-0002', 'A', 'A', 'N'),
    ('DEMO', 'CLERK', 'PUR', '20250310', '3401', '20250310001', '0003', 'FG-3001-2503-0003', 'A', 'A', 'N'),
    ('DEMO', 'CLERK', 'PUR', '20250310', '3401', '20250310001', '0003', 'FG-3001-2503-0004', 'A', 'A', 'N'),
    ('DEMO', 'CLERK', 'PUR', '20250310', '3401', '20250310001', '0003', 'FG-3001-2503-0005', 'A', 'A', 'N');

INSERT INTO PSMTA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, TA001, TA002, TA003, TA004, TA005, TA006, TA007, TA008, TA009, TA010, TA011) VALUES
    ('DEMO', 'CLERK', 'PUR', '20250310', 'FG-3001-2503-0001', 1, 'A', 'R', 'FG-3001', '3401', '20250310001', '0003', '20250310', 'W01', 'A-01-02'),
    ('DEMO', 'CLERK', 'PUR', '20250310', 'FG-3001-2503-0002', 1, 'A', 'R', 'FG-3001', '3401', '20250310001', '0003', '20250310', 'W01', 'A-01-02'),
    ('DEMO', 'CLERK', 'PUR', '20250310', 'FG-3001-2503-0003', 1, 'A', 'R', 'FG-3001', '3401', '20250310001', '0003', '20250310', 'W01', 'A-01-02'),
    ('DEMO', 'CLERK', 'PUR', '20250310', 'FG-3001-2503-0004', 1, 'A', 'R', 'FG-3001', '3401', '20250310001', '0003', '20250310', 'W01', 'A-01-02'),
    ('DEMO', 'CLERK', 'PUR', '20250310', 'FG-3001-2503-0005', 1, 'A', 'R', 'FG-3001', '3401', '20250310001', '0003', '20250310', 'W01', 'A-01-02');
